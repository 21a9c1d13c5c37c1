/*
 * Makes a self-signed certificate, starts a Python server as a child process and learns its port
 * through a pipe. Construction blocks until the port is read or the pipe closes, so url can be
 * used right afterwards; destruction stops the child and waits for it.
 */
#pragma once
// A loopback HTTPS server with a certificate made for the test run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmaris::updater::testing {

class HttpsServer {
 public:
  explicit HttpsServer(const std::filesystem::path& root) : root_(root) {
    const auto dir = root_ / ".tls";
    std::filesystem::create_directories(dir);
    cert_ = dir / "cert.pem";
    const auto key = dir / "key.pem";
    const auto command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
                         "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                         key.string() + " -out " + cert_.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "openssl could not make a test certificate";
      return;
    }
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      const std::string script = std::string(VELMARIS_UPDATER_TEST_DIR) + "/https_test_server.py";
      ::execlp("python3", "python3", script.c_str(), root_.c_str(), cert_.c_str(), key.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* reader = ::fdopen(out[0], "r");
    int port = 0;
    // The parent has closed its write end by now, so a child that exits without printing a port
    // gives end of file here instead of a hang, and port_ stays 0.
    if (reader && std::fscanf(reader, "%d", &port) == 1) port_ = port;
    if (reader) std::fclose(reader);
    if (port_ == 0) ADD_FAILURE() << "the test HTTPS server did not start";
  }
  ~HttpsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  // The certificate is self-signed, so it serves as its own authority.
  std::string caFile() const { return cert_.string(); }

 private:
  std::filesystem::path root_;
  std::filesystem::path cert_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace velmaris::updater::testing
