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

TEST_F(PageFoldersTest, AListingPastTheLimitFailsWithItsMessage) {
  auto files = listPageFolder(root_, 2);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error(), "2 件を超えるファイルがあるフォルダは読み込めません");
  EXPECT_FALSE(listPageFolder(base_ / "missing"));
}

TEST_F(PageFoldersTest, ResolvesOnlyListedFilesOfAGrantedFolder) {
  PageFolders folders;
  auto listing = folders.grant(root_);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->name, "左フォルダ");
  const std::string at = std::string(kPageFolderPathPrefix) + listing->token + "/";
  EXPECT_EQ(folders.resolve(at + "左フォルダ/src/main.c"), fs::canonical(root_ / "src" / "main.c"));
  // Each row: a request that must not reach a file.
  for (const std::string& path : {
           at + "左フォルダ/../outside.txt",     // climbing out
           at + "左フォルダ/link.txt",           // a link to a file outside
           at + "左フォルダ/up/outside.txt",     // through a linked folder
           at + "左フォルダ/src",                // a folder, not a file
           at + "左フォルダ//readme.md",         // an empty segment
           at + "右フォルダ/readme.md",          // another folder's name
           at + "左フォルダ/src\\main.c",        // a backslash
           std::string(kPageFolderPathPrefix) + "folder-unknown/左フォルダ/readme.md",
           std::string("/index.html"),
       }) {
    EXPECT_EQ(folders.resolve(path), std::nullopt) << path;
  }
  folders.release(listing->token);
  EXPECT_EQ(folders.resolve(at + "左フォルダ/readme.md"), std::nullopt);
}

TEST_F(PageFoldersTest, KeepsOnlyTheNewestGrants) {
  PageFolders folders;
  auto first = folders.grant(root_);
  ASSERT_TRUE(first);
  for (std::size_t i = 0; i < kMaxPageFolderGrants; ++i) ASSERT_TRUE(folders.grant(root_));
  const std::string file = "/左フォルダ/readme.md";
  EXPECT_EQ(folders.resolve(std::string(kPageFolderPathPrefix) + first->token + file), std::nullopt);
}

}  // namespace
}  // namespace velmaris
