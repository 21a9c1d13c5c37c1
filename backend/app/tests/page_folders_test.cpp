// The page's folder grants: what a listing holds and which request paths reach a file.
#include "page_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmaris {
namespace {
namespace fs = std::filesystem;

class PageFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("velmaris-page-folders-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    root_ = base_ / "左フォルダ";
    fs::create_directories(root_ / "src" / "deep");
    write(root_ / "readme.md", "hello\n");
    write(root_ / "src" / "main.c", "int main;\n");
    write(root_ / "src" / "deep" / "x.txt", "");
    write(base_ / "outside.txt", "secret\n");
    fs::create_symlink(base_ / "outside.txt", root_ / "link.txt");
    fs::create_directory_symlink(base_, root_ / "up");
  }
  void TearDown() override { fs::remove_all(base_); }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path base_;
  fs::path root_;
};

TEST_F(PageFoldersTest, ListsRegularFilesWithTheFolderNameFirstAndNoLinks) {
  auto files = listPageFolder(root_);
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> paths;
  for (const auto& f : *files) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"左フォルダ/readme.md", "左フォルダ/src/deep/x.txt", "左フォルダ/src/main.c"}));
  EXPECT_EQ((*files)[0].size, 6u);
}

// A folder git difftool --dir-diff fills with links to the working tree: links
// to files count as those files, links to folders are still not followed.
TEST_F(PageFoldersTest, AGrantThatFollowsFileLinksListsAndServesTheirTargets) {
  PageFolders folders;
  auto listing = folders.grant(root_, PageFolderLinks::FollowToFiles);
  ASSERT_TRUE(listing) << listing.error();
  std::vector<std::pair<std::string, std::uint64_t>> listed;
  for (const auto& f : listing->files) listed.emplace_back(f.path, f.size);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::uint64_t>>{
                        {"左フォルダ/link.txt", 7}, {"左フォルダ/readme.md", 6}, {"左フォルダ/src/deep/x.txt", 0}, {"左フォルダ/src/main.c", 10}}));
  const std::string at = std::string(kPageFolderBatchPrefix) + listing->token + "/";
  auto body = folders.serve(at + "0-0");
  ASSERT_TRUE(body && *body);
  EXPECT_EQ(body->value(), std::string("\x07\0\0\0\0\0\0\0secret\n", 15));
  // A link to a folder on the way to a listed file is still refused.
  fs::rename(root_ / "src", base_ / "moved-src");
  fs::create_directory_symlink(base_ / "moved-src", root_ / "src");
  EXPECT_EQ((*folders.resolveBatch(at + "3-3"))[0], std::nullopt);
  // A chosen folder's grant keeps to itself.
  auto chosen = folders.grant(root_);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->files.size(), 1u);
}

TEST_F(PageFoldersTest, AListingPastTheLimitFailsWithItsMessage) {
  auto files = listPageFolder(root_, 2);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error(), "2 件を超えるファイルがあるフォルダは読み込めません");
  EXPECT_FALSE(listPageFolder(base_ / "missing"));
}

TEST_F(PageFoldersTest, AFolderTooLargeToListIsGrantedByItsRootAlone) {
  PageFolders folders;
  auto listing = folders.grant(root_, PageFolderLinks::Skip, 2);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_TRUE(listing->overflow);
  EXPECT_TRUE(listing->files.empty());
  EXPECT_EQ(pageFolderListingJson(*listing)["overflow"], true);
  EXPECT_EQ(folders.root(listing->token), fs::canonical(root_));
  // Nothing of it can be fetched by the page.
  EXPECT_FALSE(folders.resolveBatch(std::string(kPageFolderBatchPrefix) + listing->token + "/0-0"));
  folders.release(listing->token);
  EXPECT_FALSE(folders.root(listing->token));
  EXPECT_FALSE(folders.grant(base_ / "missing"));
}

TEST_F(PageFoldersTest, ABatchNamesARunOfListedFilesAndNothingElse) {
  PageFolders folders;
  auto listing = folders.grant(root_);
  ASSERT_TRUE(listing) << listing.error();
  const std::string at = std::string(kPageFolderBatchPrefix) + listing->token + "/";
  auto run = folders.resolveBatch(at + "0-2");
  ASSERT_TRUE(run);
  ASSERT_EQ(run->size(), 3u);
  EXPECT_EQ((*run)[0], fs::canonical(root_ / "readme.md"));
  EXPECT_EQ((*run)[2], fs::canonical(root_ / "src" / "main.c"));
  // A file replaced by a link after the listing is left out of the answer.
  fs::remove(root_ / "readme.md");
  fs::create_symlink(base_ / "outside.txt", root_ / "readme.md");
  EXPECT_EQ((*folders.resolveBatch(at + "0-0"))[0], std::nullopt);
  // So is a file whose folder became a link out of the chosen folder.
  fs::rename(root_ / "src", base_ / "moved-src");
  fs::create_directory_symlink(base_ / "moved-src", root_ / "src");
  EXPECT_EQ((*folders.resolveBatch(at + "2-2"))[0], std::nullopt);
  // Each row: a path that names no run.
  for (const std::string& path : {at + "0-3", at + "2-1", at + "-1", at + "a-b", at + "0", at + "0-2/x",
                                  std::string(kPageFolderBatchPrefix) + "folder-unknown/0-0"}) {
    EXPECT_EQ(folders.resolveBatch(path), std::nullopt) << path;
  }
  folders.release(listing->token);
  EXPECT_EQ(folders.resolveBatch(at + "1-1"), std::nullopt);
}

TEST_F(PageFoldersTest, ServesARunAsLengthsAndBytesAndAGoneFolderAsAFailure) {
  PageFolders folders;
  auto listing = folders.grant(root_);
  ASSERT_TRUE(listing) << listing.error();
  const std::string at = std::string(kPageFolderBatchPrefix) + listing->token + "/";
  EXPECT_EQ(folders.serve("/index.html"), std::nullopt);
  fs::remove(root_ / "src" / "main.c");
  auto body = folders.serve(at + "0-2");
  ASSERT_TRUE(body && *body);
  const std::string expected = std::string("\x06\0\0\0\0\0\0\0hello\n", 14) + std::string(8, '\0') + std::string(8, '\xff');
  EXPECT_EQ(body->value(), expected);
  fs::remove_all(root_);
  auto gone = folders.serve(at + "0-0");
  ASSERT_TRUE(gone);
  ASSERT_FALSE(*gone);
  EXPECT_EQ(gone->error(), "フォルダが見つかりません。移動または削除された可能性があります。");
}

// Each row: bytes on disk and the text the page gets, as its own UTF-8 decoder would give it.
TEST(PageFolderText, DropsALeadingByteOrderMarkAndReplacesInvalidSequences) {
  const struct {
    const char* why;
    std::string bytes;
    std::string text;
  } rows[] = {
      {"plain text stays", "abc\n", "abc\n"},
      {"a leading mark goes", "\xEF\xBB\xBF" "abc", "abc"},
      {"only the first mark goes", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"a mark later stays", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"a stray byte becomes U+FFFD", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"a cut sequence is one U+FFFD", "\xE3\x81", "\xEF\xBF\xBD"},
      {"NUL is kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"an empty file is empty", "", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(pageFolderText(row.bytes), row.text) << row.why;
}

TEST_F(PageFoldersTest, TextsAnswerListedFilesInTheOrderAskedAndAGoneFolderAsAFailure) {
  PageFolders folders;
  write(root_ / "readme.md", "\xEF\xBB\xBF" "hello\n");
  auto listing = folders.grant(root_);
  ASSERT_TRUE(listing) << listing.error();
  const std::string token = listing->token;
  auto ask = [&](const std::string& files) { return folders.texts(R"({"token":")" + token + R"(","files":)" + files + "}"); };
  auto texts = ask("[2,0,1]");
  ASSERT_TRUE(texts) << texts.error();
  EXPECT_EQ(*texts, (PageFolderTexts{"int main;\n", "hello\n", ""}));
  // A file gone since the listing is one missing text, not a failure.
  fs::remove(root_ / "src" / "main.c");
  texts = ask("[2]");
  ASSERT_TRUE(texts);
  EXPECT_EQ(*texts, (PageFolderTexts{std::nullopt}));
  // Each row: a request that names no granted files.
  for (const std::string& request : {"[]", "[3]", "[-1]", "[\"0\"]", "[0.5]", "{}"}) EXPECT_FALSE(ask(request)) << request;
  std::string tooMany = "[0";
  for (std::size_t i = 0; i < kMaxPageFolderBatchFiles; ++i) tooMany += ",0";
  EXPECT_FALSE(ask(tooMany + "]"));
  EXPECT_FALSE(folders.texts("not json"));
  EXPECT_FALSE(folders.texts(R"({"token":"folder-unknown","files":[0]})"));
  fs::remove_all(root_);
  auto gone = ask("[0]");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "フォルダが見つかりません。移動または削除された可能性があります。");
}

TEST_F(PageFoldersTest, KeepsOnlyTheNewestGrants) {
  PageFolders folders;
  auto first = folders.grant(root_);
  ASSERT_TRUE(first);
  for (std::size_t i = 0; i < kMaxPageFolderGrants; ++i) ASSERT_TRUE(folders.grant(root_));
  EXPECT_EQ(folders.resolveBatch(std::string(kPageFolderBatchPrefix) + first->token + "/0-0"), std::nullopt);
}

}  // namespace
}  // namespace velmaris
