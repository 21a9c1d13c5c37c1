// `velmaris compare-folders`: what it writes and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "native_engine/folder_compare_cli.h"
#include "test_support/temp_dir.h"

namespace velmaris {
namespace {

namespace fs = std::filesystem;

// What one run leaves behind. The status is 0 when the folders match, 1 when they differ and 2
// when the command could not be carried out.
struct Outcome {
  int status;
  std::string out, err;
};

// Puts the subcommand's name in front, as the command expects at argv[0]. The pointers in argv
// lead into the strings of args, so args must not change once they are collected.
Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), "compare-folders");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  std::ostringstream out, err;
  const int status = runCompareFoldersCommand(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

TEST(CompareFoldersCommand, ListsDifferencesAndAnswersByExitStatus) {
  test_support::TempDir dir;
  const fs::path a = dir.path() / "a", b = dir.path() / "b", c = dir.path() / "c";
  for (const auto& root : {a, b, c}) fs::create_directories(root / "sub");
  std::ofstream(a / "sub/x.txt") << "1";
  std::ofstream(b / "sub/x.txt") << "2";
  std::ofstream(c / "sub/x.txt") << "1";
  std::ofstream(a / "only.txt") << "o";

  const Outcome differ = run({a.string(), b.string()});
  EXPECT_EQ(differ.status, 1);
  EXPECT_EQ(differ.out, "different\tsub/x.txt\nleft-only\tonly.txt\n");

  // Compares only the sub folders, where both x.txt files hold "1"; only.txt lies outside them.
  // Identical files are not listed, so the output is empty.
  const Outcome same = run({"--threads", "1", (c / "sub").string(), (a / "sub").string()});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");

  // The summary replaces the list but not the exit status. Only fragments are searched for, which
  // leaves the other fields and their order free.
  const Outcome summary = run({"--summary", a.string(), b.string()});
  EXPECT_EQ(summary.status, 1);
  EXPECT_NE(summary.out.find("\"different\":1"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("\"leftOnly\":1"), std::string::npos) << summary.out;

  struct Refused {
    const char* why;
    std::vector<std::string> args;
    // Only the beginning of the error text is fixed; details such as a path may follow.
    std::string errStarts;
  };
  const std::vector<Refused> refused = {
      {"a folder that is not there", {a.string(), (dir.path() / "missing").string()}, "フォルダを開けませんでした"},
      {"one folder only", {a.string()}, "使い方:"},
      {"no thread", {"--threads", "0", a.string(), b.string()}, "--threads には"},
      {"an unknown option", {"--fast", a.string(), b.string()}, "不明なオプションです"},
  };
  for (const auto& r : refused) {
    const Outcome outcome = run(r.args);
    EXPECT_EQ(outcome.status, 2) << r.why;
    EXPECT_TRUE(outcome.err.starts_with(r.errStarts)) << r.why << ": " << outcome.err;
  }
}

}  // namespace
}  // namespace velmaris
