// The shell's own commands, through the command table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/command_table.h"
#include "commands.h"
#include "test_support/command_call.h"

namespace velmaris {
namespace {

// Answers at once, inside the call, without showing a window. chooseFolder notes the title and
// replies with answer, where an empty optional means the user cancelled; openFile replies as
// cancelled whatever it is asked.
class ScriptedDialogs final : public NativeDialogs {
 public:
  std::optional<std::string> answer;
  std::vector<std::string> titles;
  void openFile(std::string, std::vector<FileFilter>, PathAnswer reply) override { reply(std::nullopt); }
  void chooseFolder(std::string title, PathAnswer reply) override {
    titles.push_back(std::move(title));
    reply(answer);
  }
};

class DialogCommands : public ::testing::Test {
 protected:
  DialogCommands() { registerDialogCommands(table_, dialogs_); }

  CommandResult call(std::string_view name, const Json& args) { return test_support::callAndWait(table_, name, args); }

  // Gives an empty string on success, so it can be streamed into an assertion without asking a
  // successful result for its error.
  static std::string errorOf(const CommandResult& result) { return result ? std::string() : result.error(); }

  // Declared before table_, so it is destroyed after the table whose commands were registered with
  // it.
  ScriptedDialogs dialogs_;
  CommandTable table_;
};

TEST_F(DialogCommands, FolderDialogAnswersThePathOrNull) {
  dialogs_.answer = "/home/user/repo";
  auto chosen = call("dialog_choose_folder", {{"title", "git リポジトリを選択"}});
  ASSERT_TRUE(chosen) << errorOf(chosen);
  EXPECT_EQ(*chosen, "/home/user/repo");
  dialogs_.answer.reset();
  auto cancelled = call("dialog_choose_folder", {{"title", "別の題"}});
  ASSERT_TRUE(cancelled) << errorOf(cancelled);
  EXPECT_TRUE(cancelled->is_null());
  EXPECT_EQ(dialogs_.titles, (std::vector<std::string>{"git リポジトリを選択", "別の題"}));
  // A missing title is refused with a message that names both the command and the argument.
  EXPECT_EQ(errorOf(call("dialog_choose_folder", Json::object())),
            argumentMessage("dialog_choose_folder", "title", "指定されていません"));
}

TEST(PageFolderCommands, TheChosenFolderIsListedAndGrantedOrNullWhenCancelled) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart. The last folder name matters: it comes back as the
  // listing's name and begins each listed path.
  const fs::path root = fs::temp_directory_path() / ("velmaris-page-folder-cmd-" + std::to_string(::getpid())) / "選んだ";
  fs::create_directories(root / "sub");
  std::ofstream(root / "sub" / "a.txt") << "abc";
  ScriptedDialogs dialogs;
  PageFolders folders;
  CommandTable table;
  registerPageFolderCommands(table, dialogs, folders);
  dialogs.answer = root.string();
  auto chosen = test_support::callAndWait(table, "app_choose_page_folder", {{"title", "左フォルダを選択"}});
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ((*chosen)["name"], "選んだ");
  // Only the file is listed, not the folder sub, and its size is in bytes: "abc" gives 3.
  EXPECT_EQ((*chosen)["files"], Json::parse(R"([{"path":"選んだ/sub/a.txt","size":3}])"));
  const std::string token = (*chosen)["token"];
  // "0-0" is the run from the first listed file to itself, the only one there is here.
  EXPECT_TRUE(folders.resolveBatch(std::string(kPageFolderBatchPrefix) + token + "/0-0"));
  ASSERT_TRUE(test_support::callAndWait(table, "app_release_page_folder", {{"token", token}}));
  // The folder is still on disk, so only the release can make the same path stop resolving.
  EXPECT_FALSE(folders.resolveBatch(std::string(kPageFolderBatchPrefix) + token + "/0-0"));
  dialogs.answer.reset();
  auto cancelled = test_support::callAndWait(table, "app_choose_page_folder", {{"title", "右フォルダを選択"}});
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->is_null());
  // A chosen folder that does not exist is an error, while a cancelled dialog above is a success
  // holding null.
  dialogs.answer = (root / "missing").string();
  EXPECT_FALSE(test_support::callAndWait(table, "app_choose_page_folder", {{"title", "x"}}));
  fs::remove_all(root.parent_path());
}

}  // namespace
}  // namespace velmaris
