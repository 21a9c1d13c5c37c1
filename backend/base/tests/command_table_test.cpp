#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/command_table.h"

namespace velmaris {
namespace {

CommandResult runSync(const CommandTable& table, const std::string& message) {
  std::optional<CommandResult> answer;
  table.invokeMessage(message, [&](CommandResult r) { answer = std::move(r); });
  EXPECT_TRUE(answer.has_value());
  return answer.value_or(CommandResult(Failure{"no answer"}));
}

CommandTable makeTable() {
  CommandTable table;
  table.add("test_echo", [](const CommandArgs& args) -> CommandResult {
    Json out;
    out["text"] = args.string("text");
    out["flag"] = args.boolean("flag");
    out["count"] = args.u64("count");
    auto limit = args.optionalU32("limit");
    out["limit"] = limit ? Json(*limit) : Json(nullptr);
    out["layout"] = args.oneOf("layout", {"split", "unified"});
    return out;
  });
  table.add("test_throws", [](const CommandArgs&) -> CommandResult { throw std::runtime_error("boom"); });
  table.add("test_fails", [](const CommandArgs&) -> CommandResult { return Failure{"比較ジョブが見つかりません"}; });
  table.addAsync("test_later", [](const CommandArgs& args, CommandReply reply) {
    auto delay = args.u64("ms");
    std::thread([delay, reply] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      reply(Json("done"));
    }).detach();
  });
  return table;
}

TEST(CommandTable, DecodesArgumentsAndAnswersJson) {
  auto table = makeTable();
  auto r = runSync(table, R"({"command":"test_echo","args":{"text":"あ","flag":true,"count":3,"layout":"split"}})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), R"({"text":"あ","flag":true,"count":3,"limit":null,"layout":"split"})");
}

TEST(CommandTable, RefusesBadArgumentsNamingCommandAndKey) {
  struct Case {
    const char* why;
    const char* args;
    const char* key;
  } cases[] = {
      {"missing key", R"({"flag":true,"count":1,"layout":"split"})", "text"},
      {"wrong type", R"({"text":1,"flag":true,"count":1,"layout":"split"})", "text"},
      {"negative integer", R"({"text":"","flag":true,"count":-1,"layout":"split"})", "count"},
      {"fractional integer", R"({"text":"","flag":true,"count":1.5,"layout":"split"})", "count"},
      {"beyond 32 bits", R"({"text":"","flag":true,"count":1,"limit":4294967296,"layout":"split"})", "limit"},
      {"value outside the set", R"({"text":"","flag":true,"count":1,"layout":"diagonal"})", "layout"},
      {"string for boolean", R"({"text":"","flag":"yes","count":1,"layout":"split"})", "flag"},
  };
  auto table = makeTable();
  for (const auto& c : cases) {
    auto r = runSync(table, std::string(R"({"command":"test_echo","args":)") + c.args + "}");
    ASSERT_FALSE(r.ok()) << c.why;
    EXPECT_NE(r.error().find("test_echo"), std::string::npos) << c.why << ": " << r.error();
    EXPECT_NE(r.error().find(std::string("引数 ") + c.key + " "), std::string::npos) << c.why << ": " << r.error();
  }
}

TEST(CommandTable, UnknownCommandsAndMalformedMessagesAreRefused) {
  auto table = makeTable();
  EXPECT_EQ(runSync(table, R"({"command":"rm_rf","args":{}})").error(), "不明なコマンドです: rm_rf");
  for (const char* bad : {"", "not json", "[]", R"({"args":{}})", R"({"command":5})", R"({"command":"test_echo","args":[]})"}) {
    auto r = runSync(table, bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
}

TEST(CommandTable, HandlerFailuresAndExceptionsBecomeMessages) {
  auto table = makeTable();
  EXPECT_EQ(runSync(table, R"({"command":"test_fails"})").error(), "比較ジョブが見つかりません");
  auto thrown = runSync(table, R"({"command":"test_throws","args":{}})");
  ASSERT_FALSE(thrown.ok());
  EXPECT_NE(thrown.error().find("boom"), std::string::npos);
}

TEST(CommandTable, AsynchronousCommandAnswersLaterWithoutBlockingTheCaller) {
  auto table = makeTable();
  std::promise<CommandResult> answered;
  auto start = std::chrono::steady_clock::now();
  table.invokeMessage(R"({"command":"test_later","args":{"ms":50}})", [&](CommandResult r) { answered.set_value(std::move(r)); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(future.get().value(), Json("done"));
}

TEST(ReplyWithGuard, AnswersOnceWhateverTheWorkDoes) {
  struct Case {
    const char* why;
    std::function<CommandResult()> work;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"an answer passes through", [] { return CommandResult(Json(1)); }, true, ""},
      {"a failure passes through", [] { return CommandResult(Failure{"比較ジョブが見つかりません"}); }, false,
       "比較ジョブが見つかりません"},
      {"a thrown exception carries its reason", []() -> CommandResult { throw std::runtime_error("boom"); }, false,
       "待機に失敗しました: boom"},
      {"anything else thrown", []() -> CommandResult { throw 7; }, false, "待機に失敗しました: 不明なエラー"},
  };
  for (const auto& c : cases) {
    int replies = 0;
    std::optional<CommandResult> answer;
    replyWithGuard([&](CommandResult r) { ++replies, answer = std::move(r); }, "待機に失敗しました", c.work);
    ASSERT_EQ(replies, 1) << c.why;
    EXPECT_EQ(answer->ok(), c.ok) << c.why;
    if (!c.ok) EXPECT_EQ(answer->error(), c.error) << c.why;
  }
}

TEST(ReplyWithGuard, AThrowingReplyIsNotAnsweredAgain) {
  int replies = 0;
  auto reply = [&](CommandResult) {
    ++replies;
    throw std::runtime_error("reply failed");
  };
  EXPECT_THROW(replyWithGuard(reply, "待機に失敗しました", [] { return CommandResult(Json(1)); }), std::runtime_error);
  EXPECT_EQ(replies, 1);
}

}  // namespace
}  // namespace velmaris
