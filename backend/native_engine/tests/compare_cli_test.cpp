// `velmaris compare`: exit codes, usage, and the patch it prints checked by
// applying it with GNU patch.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine_fixtures.h"
#include "native_engine/compare_cli.h"

namespace velmaris {
namespace {

using testing_support::TempDir;

struct CliRun {
  int code;
  std::string out, err;
};

// Runs the command in-process with string streams in place of the terminal. args is a copy, so the
// pointers in argv stay valid for the whole call; they are taken after the insert, which may move
// the strings.
CliRun runCli(std::vector<std::string> args, const std::string& standardInput = "") {
  args.insert(args.begin(), "compare");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  std::istringstream in(standardInput);
  const int code = runCompare(static_cast<int>(argv.size()), argv.data(), out, err, in);
  return {code, out.str(), err.str()};
}

// Binary mode and no line handling, so that line endings and byte-order marks are compared as
// written. A file that cannot be opened reads as empty.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each pair goes through three steps: compare writes a patch, GNU patch applies it to the left
// file, and the result must equal the right file byte for byte.
TEST(CompareCli, PatchTurnsLeftIntoRight) {
  struct Case {
    const char* why;
    std::string left, right;
  };
  std::string longText, longEdited;
  for (int i = 0; i < 60; ++i) {
    longText += "line " + std::to_string(i) + "\n";
    longEdited += (i % 17 == 5 ? "changed " : "line ") + std::to_string(i) + "\n";
    if (i == 30) longEdited += "inserted\n";
  }
  const std::vector<Case> cases = {
      {"one line changed", "a\nb\nc\n", "a\nB\nc\n"},
      {"left lacks the final newline", "a\nb", "a\nb\n"},
      {"right lacks the final newline", "a\nb\n", "a\nb"},
      {"neither ends with a newline, last line differs", "a\nb", "a\nc"},
      {"CRLF on the left only", "a\r\nb\r\n", "a\nb\n"},
      {"CRLF on the right only", "a\nb\nc\n", "a\r\nb\r\nc\r\n"},
      {"CRLF both sides with an edit", "a\r\nb\r\nc\r\n", "a\r\nx\r\nc\r\n"},
      {"left empty", "", "a\nb\n"},
      {"right empty", "a\nb\n", ""},
      {"byte-order mark added", "a\nb\n", "\xEF\xBB\xBF" "a\nb\n"},
      {"a mark-only file against an empty one", "\xEF\xBB\xBF", ""},
      {"an empty file against a mark-only one", "", "\xEF\xBB\xBF"},
      {"one line against a mark-only file keeps the mark", "a\n", "\xEF\xBB\xBF"},
      {"a mark-only file against one line", "\xEF\xBB\xBF", "a\n"},
      {"marked lines against the mark alone", "\xEF\xBB\xBF" "a\nb", "\xEF\xBB\xBF"},
      {"several hunks and an insertion", longText, longEdited},
      {"changes seven lines apart", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "x\n2\n3\n4\n5\n6\n7\n8\ny\n"},
      {"multibyte text", "日本語\nテキスト\n", "日本語\n文章\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string left = dir.write("left.txt", c.left), right = dir.write("right.txt", c.right);
    const CliRun run = runCli({left, right});
    // All these pairs differ in bytes, so 1 is expected even where only line endings, a mark or
    // the final newline differ.
    ASSERT_EQ(run.code, c.left == c.right ? 0 : 1) << c.why << "\n" << run.err;
    const std::string patch = dir.write("change.patch", run.out);
    const std::string result = (dir.path() / "result.txt").string();
    const std::string command = "patch -s -o '" + result + "' '" + left + "' < '" + patch + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.why << "\n" << run.out;
    EXPECT_EQ(readFile(result), c.right) << c.why << "\n" << run.out;
    // Without this, a patch run that wrote nothing could pass on the previous case's result.
    std::filesystem::remove(result);
  }
}

// diff's own options, checked against what GNU diff writes for the same pair.
TEST(CompareCli, ContextLabelsAndStandardInputAsDiffTakesThem) {
  TempDir dir;
  std::string before, after;
  for (int i = 1; i <= 20; ++i) {
    before += std::to_string(i) + "\n";
    after += (i == 5 || i == 12 ? "x" : "") + std::to_string(i) + "\n";
  }
  const std::string left = dir.write("before.txt", before), right = dir.write("after.txt", after);
  auto gnuDiff = [&](const std::string& options) {
    // The labels replace file names and times in the header, so the two outputs can be compared as
    // whole strings.
    const std::string command = "diff " + options + " --label L --label R '" + left + "' '" + right + "'";
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
    return text;
  };
  struct Case {
    const char* why;
    std::vector<std::string> options;
    std::string diffOptions;
  };
  const Case cases[] = {
      {"-u is three lines", {"-u"}, "-u"},
      {"no context", {"-U", "0"}, "-U 0"},
      {"one line, joined form", {"-U1"}, "-U 1"},
      {"context that joins both changes into one hunk", {"-U", "4"}, "-U 4"},
      {"more context than the file", {"-U", "100"}, "-U 100"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--label", "L", "--label", "R", left, right});
    const CliRun run = runCli(args);
    EXPECT_EQ(run.code, 1) << c.why << run.err;
    EXPECT_EQ(run.out, gnuDiff(c.diffOptions)) << c.why;
  }
  // Standard input on either side; the header names it "-" unless labelled.
  const CliRun fromInput = runCli({"-", right}, before);
  EXPECT_EQ(fromInput.code, 1) << fromInput.err;
  EXPECT_TRUE(fromInput.out.starts_with("--- -\n+++ " + right + "\n")) << fromInput.out;
  EXPECT_EQ(runCli({left, "-"}, before).code, 0);
  EXPECT_EQ(runCli({left, "-"}, "").code, 1) << "an empty input is an empty file";

  const CliRun help = runCli({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("使い方: velmaris compare"), std::string::npos);
  EXPECT_NE(help.out.find("-U 行数"), std::string::npos);
  // In the first list -U takes the left path as its line count. The others give a count that is no
  // number, a third label, and standard input for both sides.
  for (std::vector<std::string> bad : {std::vector<std::string>{"-U", left, right}, {"-U", "x", left, right},
                                       {"--label", "a", "--label", "b", "--label", "c", left, right}, {"-", "-"}}) {
    const CliRun run = runCli(bad);
    EXPECT_EQ(run.code, 2) << bad[0] << " " << bad[1];
    EXPECT_NE(run.err.find("使い方"), std::string::npos);
  }
}

TEST(CompareCli, HunkShape) {
  TempDir dir;
  const CliRun run = runCli({dir.write("l", "1\n2\n3\n4\n5\nold\n7\n8\n9\n10\n"), dir.write("r", "1\n2\n3\n4\n5\nnew\n7\n8\n9\n10\n")});
  // The headers before the first @@ hold temporary paths, so they are cut off.
  EXPECT_EQ(run.out.substr(run.out.find("@@")), "@@ -3,7 +3,7 @@\n 3\n 4\n 5\n-old\n+new\n 7\n 8\n 9\n");
}

TEST(CompareCli, ExitCodesAndOutputs) {
  TempDir dir;
  // ws.txt differs from a.txt by one trailing space, which counts as a change until whitespace is
  // ignored.
  const std::string a = dir.write("a.txt", "x\ny\n"), b = dir.write("b.txt", "x\nz\n"), ws = dir.write("ws.txt", "x \ny\n");
  EXPECT_EQ(runCli({a, a}).code, 0);
  EXPECT_EQ(runCli({a, a}).out, "");
  EXPECT_EQ(runCli({a, ws}).code, 1);
  EXPECT_EQ(runCli({"--ignore-whitespace", a, ws}).code, 0);
  const std::string markOnly = dir.write("mark.txt", "\xEF\xBB\xBF"), markOnlyToo = dir.write("mark2.txt", "\xEF\xBB\xBF");
  EXPECT_EQ(runCli({markOnly, markOnlyToo}).code, 0);
  EXPECT_EQ(runCli({markOnly, markOnlyToo}).out, "");

  const CliRun summary = runCli({"--summary", a, b});
  EXPECT_EQ(summary.code, 1);
  const Json parsed = Json::parse(summary.out);
  EXPECT_EQ(parsed["stats"].dump(), R"({"added":0,"removed":0,"modified":1,"unchanged":1,"total":2})");

  // The unified rows are x, removed y and added z. One row from index 1 is the removed y, and z is
  // still to come, so hasMore is true.
  const CliRun page = runCli({"--page", "unified", "--start", "1", "--limit", "1", a, b});
  const Json pageJson = Json::parse(page.out);
  EXPECT_EQ(pageJson["start"], 1);
  EXPECT_EQ(pageJson["rows"][0]["displayType"], "removed");
  EXPECT_EQ(pageJson["hasMore"], true);

  const CliRun progress = runCli({"--progress", "--summary", a, b});
  EXPECT_NE(progress.err.find("completed 100%"), std::string::npos) << progress.err;
}

TEST(CompareCli, ErrorsAndUsage) {
  TempDir dir;
  const std::string a = dir.write("a.txt", "x\n");
  std::string binary = "x";
  // Appended as a char, since a literal with the zero inside would be cut short there on
  // conversion to std::string.
  binary += '\0';
  const std::string bin = dir.write("b.bin", binary);
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string errContains;
  };
  // Bad arguments answer with the usage text, bad files with their own message; both exit with 2,
  // because 1 already means that the files differ.
  const std::vector<Case> cases = {
      {"one path", {a}, "使い方"},
      {"three paths", {a, a, a}, "使い方"},
      {"unknown option", {"--fast", a, a}, "使い方"},
      {"bad layout", {"--page", "grid", a, a}, "使い方"},
      {"start without page", {"--start", "3", a, a}, "使い方"},
      {"summary and page", {"--summary", "--page", "split", a, a}, "使い方"},
      {"limit beyond 32 bits", {"--page", "split", "--limit", "4294967296", a, a}, "使い方"},
      {"missing file", {a, (dir.path() / "none").string()}, "ファイルを開けませんでした"},
      {"a folder", {dir.path().string(), a}, "通常ファイルを選択してください"},
      {"binary", {bin, a}, "b.bin はバイナリファイルのためテキスト比較できません"},
  };
  for (const auto& c : cases) {
    const CliRun run = runCli(c.args);
    EXPECT_EQ(run.code, 2) << c.why;
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << c.why << ": " << run.err;
  }
}

}  // namespace
}  // namespace velmaris
