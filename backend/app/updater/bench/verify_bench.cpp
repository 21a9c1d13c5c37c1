// Verifying a 100 MB update package: this program's verifier against minisign and b2sum on
// the same file in the same run. Prints seconds (median of five) and ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "minisign_verify.h"

namespace fs = std::filesystem;
using velmaris::updater::PackageVerifier;

namespace {

// Not a multiple of the chunk size: 95 full blocks make 99,614,720 bytes, and the last write adds
// the remaining 385,280.
constexpr std::size_t kPackageBytes = 100u * 1000 * 1000;
constexpr std::size_t kChunk = 1 << 20;
constexpr int kRuns = 5;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Times kRuns calls and takes the middle one, so a single slow run, such as one with a cold file
// cache, does not shift the result. With five runs the index is 5 / 2 = 2.
template <class F>
double median(F&& run) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[kRuns / 2];
}

}  // namespace

int main() {
  const auto dir = fs::temp_directory_path() / "velmaris-verify-bench";
  fs::create_directories(dir);
  const auto package = dir / "package.tar.gz";
  {
    // The scope closes the stream, so the whole package is on disk before minisign signs it.
    std::ofstream out(package, std::ios::binary);
    std::vector<char> block(kChunk);
    unsigned state = 12345;
    for (std::size_t written = 0; written < kPackageBytes; written += kChunk) {
      // A fixed seed gives the same bytes in each run. The top byte is used because the low bits
      // of such a generator repeat after a short period.
      for (auto& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
      out.write(block.data(), static_cast<std::streamsize>(std::min(kChunk, kPackageBytes - written)));
    }
  }
  const auto d = dir.string();
  // Makes a key pair without a password, so nothing prompts, then signs the package. The && stops
  // at the first failure.
  if (std::system(("minisign -G -W -f -p " + d + "/k.pub -s " + d + "/k.key >/dev/null 2>&1 && minisign -S -s " + d +
                   "/k.key -m " + package.string() + " -x " + d + "/p.minisig >/dev/null 2>&1")
                      .c_str()) != 0) {
    std::fprintf(stderr, "minisign is needed\n");
    return 1;
  }
  const auto key = velmaris::updater::parsePublicKey(readFile(dir / "k.pub"));
  const auto signature = velmaris::updater::parseSignature(readFile(dir / "p.minisig"));
  if (!key || !signature) return 1;

  bool verified = false;
  // Reading the file is part of the measured time, as it is for the two tools, and each run starts
  // with a new verifier.
  const double ours = median([&] {
    PackageVerifier verifier(*key, *signature);
    std::ifstream in(package, std::ios::binary);
    std::vector<unsigned char> chunk(kChunk);
    // The last, short block makes read fail but still leaves bytes in gcount, so it is passed on;
    // the next pass reads nothing and ends the loop.
    while (in.read(reinterpret_cast<char*>(chunk.data()), kChunk) || in.gcount() > 0) {
      verifier.update({chunk.data(), static_cast<std::size_t>(in.gcount())});
    }
    verified = verifier.finish().ok();
  });
  // The tools' times also include starting a shell and a process.
  const double minisign = median([&] {
    (void)std::system(("minisign -Vq -p " + d + "/k.pub -m " + package.string() + " -x " + d + "/p.minisig").c_str());
  });
  const double b2sum = median([&] { (void)std::system(("b2sum " + package.string() + " >/dev/null").c_str()); });
  std::printf("verify 100 MB package: velmaris %.3f s (%s), minisign %.3f s, b2sum %.3f s\n", ours,
              verified ? "verified" : "NOT VERIFIED", minisign, b2sum);
  std::printf("ratio velmaris/minisign %.2f, velmaris/b2sum %.2f (goal: <= 0.3 s)\n", ours / minisign, ours / b2sum);
  fs::remove_all(dir);
  // Only the verification decides the exit code; the time goal is printed, not enforced.
  return verified ? 0 : 1;
}
