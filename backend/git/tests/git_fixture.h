#pragma once
// Real repositories in temporary folders, made with the system's git.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "git/git_process.h"
#include "test_support/temp_dir.h"

namespace velmaris::git::testing {

namespace fs = std::filesystem;

inline std::string systemGit() {
  auto found = findExecutable("git", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  return found.value_or("/usr/bin/git");
}

using test_support::TempDir;

inline void writeFile(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

inline std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeScript(const fs::path& file, const std::string& body) {
  writeFile(file, "#!/bin/sh\n" + body + "\n");
  fs::permissions(file, fs::perms::owner_all);
}

// The test's own environment for the git it drives directly: no user or
// system configuration, fixed identity and dates.
inline std::vector<std::string> plainGitEnvironment(const fs::path& home) {
  return {"PATH=" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"),
          "HOME=" + home.string(),
          "GIT_CONFIG_NOSYSTEM=1",
          "GIT_AUTHOR_NAME=山田 太郎",
          "GIT_AUTHOR_EMAIL=taro@example.invalid",
          "GIT_COMMITTER_NAME=山田 太郎",
          "GIT_COMMITTER_EMAIL=taro@example.invalid",
          "GIT_AUTHOR_DATE=2024-05-06T07:08:09+09:00",
          "GIT_COMMITTER_DATE=2024-05-06T07:08:09+09:00"};
}

inline ProgramRun runPlain(const fs::path& dir, const std::string& program, std::vector<std::string> args) {
  ProgramRequest request;
  request.program = program;
  request.args = std::move(args);
  request.workingDirectory = dir.string();
  request.environment = plainGitEnvironment(dir.parent_path());
  auto run = runProgram(request);
  if (!run) throw std::runtime_error(run.error());
  return *run;
}

// Runs the system git without any of the product's protections.
inline ProgramRun plainGit(const fs::path& dir, std::vector<std::string> args) {
  return runPlain(dir, systemGit(), std::move(args));
}

inline std::string mustGit(const fs::path& dir, std::vector<std::string> args) {
  std::string joined;
  for (const auto& a : args) joined += a + " ";
  ProgramRun run = plainGit(dir, std::move(args));
  if (run.exitCode != 0) throw std::runtime_error("git " + joined + "failed: " + run.err);
  return run.out;
}

inline void mustShell(const fs::path& dir, const std::string& script) {
  ProgramRun run = runPlain(dir, "/bin/sh", {"-c", script});
  if (run.exitCode != 0) throw std::runtime_error("sh failed: " + run.err);
}

// A repository on branch main with one commit of README.md.
inline fs::path makeRepository(const fs::path& parent, const std::string& name = "repo") {
  fs::path repo = parent / name;
  fs::create_directories(repo);
  mustGit(repo, {"init", "-q", "-b", "main"});
  writeFile(repo / "README.md", "一行目\n二行目\n三行目\n");
  mustGit(repo, {"add", "README.md"});
  mustGit(repo, {"commit", "-q", "-m", "最初のコミット"});
  return repo;
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Moves the test process into a folder for the scope, so that relative paths
// would find what is in there.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

// The product's runner sees this HOME: an empty folder, so no configuration
// of whoever runs the tests leaks in.
class IsolatedHome : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    ::setenv("HOME", home_->str().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home_->str().c_str(), 1);
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<TempDir> home_;
};

}  // namespace velmaris::git::testing
