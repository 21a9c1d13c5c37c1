// The shell's own commands, through the command table.
#include <gtest/gtest.h>

#include "base/command_table.h"
#include "commands.h"
#include "test_support/command_call.h"

namespace velmaris {
namespace {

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

  static std::string errorOf(const CommandResult& result) { return result ? std::string() : result.error(); }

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
  EXPECT_EQ(errorOf(call("dialog_choose_folder", Json::object())),
            argumentMessage("dialog_choose_folder", "title", "指定されていません"));
}

}  // namespace
}  // namespace velmaris
