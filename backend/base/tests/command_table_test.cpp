/*
 * Exercises the command table from raw message to reply: argument decoding, refusal of bad input,
 * handler failures, and answers that come later or from the pool. Synchronous commands go through
 * runSync, which expects the reply before the call returns, while most pool commands go through
 * callAndWait. State that pool work touches is held by shared_ptr, so each closure keeps it alive.
 * The last tests call replyWithGuard directly, without a table.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <future>
#include <thread>

#include "base/command_table.h"
#include "test_support/command_call.h"

namespace velmaris {
namespace {

// Only for commands that reply before invokeMessage returns: the callback writes to a local by
// reference, so a later reply would touch a dead variable. When no reply came, the expectation
// fails and a Failure is returned, so callers can go on checking without dereferencing an empty
// optional.
CommandResult runSync(const CommandTable& table, const std::string& message) {
  std::optional<CommandResult> answer;
  table.invokeMessage(message, [&](CommandResult r) { answer = std::move(r); });
  EXPECT_TRUE(answer.has_value());
  return answer.value_or(CommandResult(Failure{"no answer"}));
}

// Registers one command for each way a handler can end: a value built from decoded arguments, an
// exception, a returned Failure, and a reply from another thread.
void addTestCommands(CommandTable& table) {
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
    // The delay is decoded before the thread starts, and both captures are copies. CommandArgs
    // only refers to the argument object, which need not exist any more once the handler has
    // returned.
    std::thread([delay, reply] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      reply(Json("done"));
    }).detach();
  });
}

TEST(CommandTable, DecodesArgumentsAndAnswersJson) {
  CommandTable table;
  addTestCommands(table);
  auto r = runSync(table, R"({"command":"test_echo","args":{"text":"あ","flag":true,"count":3,"layout":"split"}})");
  ASSERT_TRUE(r.ok()) << r.error();
  // Comparing the dumped text checks the key order as well as the values. The message has no
  // limit, so the optional accessor yields nullopt and the handler writes null.
  EXPECT_EQ(r->dump(), R"({"text":"あ","flag":true,"count":3,"limit":null,"layout":"split"})");
}

// Each case breaks exactly one argument and leaves the others valid, so the key named in the error
// can only be the broken one. The limit 4294967296 is 2^32, one more than the largest 32-bit
// value.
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
  CommandTable table;
  addTestCommands(table);
  for (const auto& c : cases) {
    // The arguments are spliced in as raw JSON text, so that the numbers and types reach the
    // parser exactly as the case spells them.
    auto r = runSync(table, std::string(R"({"command":"test_echo","args":)") + c.args + "}");
    ASSERT_FALSE(r.ok()) << c.why;
    EXPECT_NE(r.error().find("test_echo"), std::string::npos) << c.why << ": " << r.error();
    // The space after the key makes the match end at a whole key name.
    EXPECT_NE(r.error().find(std::string("引数 ") + c.key + " "), std::string::npos) << c.why << ": " << r.error();
  }
}

TEST(CommandTable, UnknownCommandsAndMalformedMessagesAreRefused) {
  CommandTable table;
  addTestCommands(table);
  EXPECT_EQ(runSync(table, R"({"command":"rm_rf","args":{}})").error(), "不明なコマンドです: rm_rf");
  // In order: no text, no JSON, a top level that is not an object, a missing command, a command
  // that is not a string, and args that are not an object.
  for (const char* bad : {"", "not json", "[]", R"({"args":{}})", R"({"command":5})", R"({"command":"test_echo","args":[]})"}) {
    auto r = runSync(table, bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
}

// args nested `levels` deep below the message object, e.g. 2 -> {"x":[1]}
std::string nestedMessage(const std::string& command, std::size_t levels) {
  // Even positions open an object under "x" and odd ones an array, around an innermost empty
  // object. Three levels give {"x":[{}]}. The count must be at least 1, because levels - 1 is
  // unsigned.
  std::string args;
  for (std::size_t i = 0; i + 1 < levels; ++i) args += i % 2 == 0 ? "{\"x\":" : "[";
  args += "{}";
  // Closes in reverse, picking the bracket by the same parity as its opener. Testing i-- > 0 lets
  // the unsigned index take the value 0 and then stop.
  for (std::size_t i = levels - 1; i-- > 0;) args += i % 2 == 0 ? "}" : "]";
  return R"({"command":")" + command + R"(","args":)" + args + "}";
}

TEST(CommandTable, DeepMessagesAreRefusedWhileParsingAndTheTableKeepsAnswering) {
  CommandTable table;
  addTestCommands(table);
  std::size_t depthSeen = 0;
  // Counts the levels the handler really receives: args is the first, and each step into an
  // array's first element or an object's "x" adds one. The walk is a loop, so it uses no stack per
  // level.
  table.add("test_depth", [&](const CommandArgs& args) -> CommandResult {
    const Json* x = args.raw("x");
    depthSeen = 1;
    for (; x != nullptr; ++depthSeen) x = x->is_array() ? &x->at(0) : x->contains("x") ? &x->at("x") : nullptr;
    return Json(nullptr);
  });
  // The message itself is one level; its args may use the other 63.
  EXPECT_TRUE(runSync(table, nestedMessage("test_depth", 63)).ok());
  EXPECT_EQ(depthSeen, 63u);
  // Cleared so that the zero checked after the refused messages proves the handler was not entered
  // for them.
  depthSeen = 0;
  struct Case {
    const char* why;
    std::size_t levels;
  };
  // With 64 levels of args the message object makes 65, one over the bound of 64. Both cases must
  // still name the command, although their arguments are refused.
  for (const Case& c : {Case{"one level beyond the bound", 64}, Case{"deep enough to overflow a recursive copy", 100000}}) {
    auto r = runSync(table, nestedMessage("test_depth", c.levels));
    ASSERT_FALSE(r.ok()) << c.why;
    EXPECT_EQ(r.error(), "コマンド test_depth の引数が深すぎます（64 段まで）") << c.why;
  }
  EXPECT_EQ(depthSeen, 0u) << "the handler never ran";
  // Deep and also broken or nameless: the malformed-message text.
  EXPECT_EQ(runSync(table, nestedMessage("test_depth", 100000).substr(0, 50000)).error(), "ブリッジのメッセージを解釈できませんでした");
  // The array around the message leaves no command at the top level to name, so the general text
  // is expected and not the one about depth.
  EXPECT_EQ(runSync(table, "[" + nestedMessage("test_depth", 100) + "]").error(), "ブリッジのメッセージを解釈できませんでした");
  EXPECT_TRUE(runSync(table, R"({"command":"test_echo","args":{"text":"","flag":true,"count":1,"layout":"split"}})").ok());
}

TEST(CommandTable, HandlerFailuresAndExceptionsBecomeMessages) {
  CommandTable table;
  addTestCommands(table);
  // This message has no args at all, and the handler's own failure still comes back, so leaving
  // them out is accepted.
  EXPECT_EQ(runSync(table, R"({"command":"test_fails"})").error(), "比較ジョブが見つかりません");
  auto thrown = runSync(table, R"({"command":"test_throws","args":{}})");
  ASSERT_FALSE(thrown.ok());
  EXPECT_NE(thrown.error().find("boom"), std::string::npos);
}

TEST(CommandTable, AsynchronousCommandAnswersLaterWithoutBlockingTheCaller) {
  CommandTable table;
  addTestCommands(table);
  std::promise<CommandResult> answered;
  auto start = std::chrono::steady_clock::now();
  table.invokeMessage(R"({"command":"test_later","args":{"ms":50}})", [&](CommandResult r) { answered.set_value(std::move(r)); });
  // The command sleeps for 50 ms before replying, so a caller that waited for it could not be back
  // within 40 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  // Taking the future after the call is fine even if the reply came first, since the promise keeps
  // its value. The wait is bounded so that a lost reply fails the test and does not hang it.
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(future.get().value(), Json("done"));
}

TEST(CommandTable, BlockingCommandsAnswerFromThePoolWhateverTheWorkDoes) {
  CommandTable table;
  const auto caller = std::this_thread::get_id();
  // Starts true and is only ever cleared, so a single piece of work run on the calling thread is
  // enough to fail the final check.
  auto ranElsewhere = std::make_shared<std::atomic<bool>>(true);
  table.addBlocking("test_block", BlockingFailure{"待機に失敗しました", std::nullopt},
                    [caller, ranElsewhere](const CommandArgs& args) -> CommandTable::BlockingWork {
                      const std::string how = args.oneOf("how", {"value", "failure", "throws", "throwsOther"});
                      // The work owns a copy of the decoded string, because it runs after the
                      // handler, and with it the args reference, is gone.
                      return [how, caller, ranElsewhere]() -> CommandResult {
                        if (std::this_thread::get_id() == caller) ranElsewhere->store(false);
                        if (how == "value") return Json(how);
                        if (how == "failure") return Failure{"比較ジョブが見つかりません"};
                        if (how == "throws") throw std::runtime_error("boom");
                        // An int is not a std::exception, so there is no reason text to read and
                        // the reply must use the fixed wording for unknown errors.
                        throw 7;
                      };
                    });
  struct Case {
    const char* why;
    Json args;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"an answer passes through", {{"how", "value"}}, true, ""},
      {"a failure passes through", {{"how", "failure"}}, false, "比較ジョブが見つかりません"},
      {"a thrown exception carries its reason", {{"how", "throws"}}, false, "待機に失敗しました: boom"},
      {"anything else thrown", {{"how", "throwsOther"}}, false, "待機に失敗しました: 不明なエラー"},
      {"bad arguments are refused before any work", {{"how", 1}}, false,
       argumentMessage("test_block", "how", "文字列が必要ですが数値でした")},
  };
  for (const auto& c : cases) {
    auto answer = test_support::callAndWait(table, "test_block", c.args, std::chrono::seconds(5));
    ASSERT_EQ(answer.ok(), c.ok) << c.why;
    if (!c.ok) EXPECT_EQ(answer.error(), c.error) << c.why;
  }
  EXPECT_TRUE(ranElsewhere->load());
}

TEST(CommandTable, GoingAwayStopsAndJoinsTheBlockingWork) {
  auto replies = std::make_shared<std::atomic<int>>(0);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    // Destroying this table at the end of the block is the step under test.
    CommandTable table;
    // Work that only ends when told to, as a running job does.
    table.pool().atShutdown([stop] { stop->store(true); });
    // The work loops until the stop flag is set. Without the shutdown callback above, joining the
    // pool's threads would never finish.
    table.addBlocking("test_wait", BlockingFailure{"待機に失敗しました", std::nullopt},
                      [stop](const CommandArgs&) -> CommandTable::BlockingWork {
                        return [stop]() -> CommandResult {
                          while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          return Json(nullptr);
                        };
                      });
    for (int i = 0; i < 3; ++i) table.invoke("test_wait", Json::object(), [replies](CommandResult) { ++*replies; });
  }
  // The block has ended, so the destructor has returned; every one of the three calls must have
  // been answered by then, with no waiting here.
  EXPECT_EQ(replies->load(), 3);

  // Once stopped, the pool refuses at once with the command's own message.
  CommandTable table;
  // The two commands differ in notStarted: the first has a text that is answered as it is, the
  // second has none and falls back to its prefix followed by the pool's reason.
  table.addBlocking("test_git", BlockingFailure{"git の処理中に内部エラーが発生しました", "git の処理を開始できませんでした"},
                    [](const CommandArgs&) -> CommandTable::BlockingWork { return [] { return CommandResult(Json(1)); }; });
  table.addBlocking("test_wait", BlockingFailure{"待機に失敗しました", std::nullopt},
                    [](const CommandArgs&) -> CommandTable::BlockingWork { return [] { return CommandResult(Json(1)); }; });
  table.pool().shutdown();
  EXPECT_EQ(test_support::callAndWait(table, "test_git", Json::object()).error(), "git の処理を開始できませんでした");
  EXPECT_EQ(test_support::callAndWait(table, "test_wait", Json::object()).error(),
            "待機に失敗しました: " + std::string(kPoolStoppedMessage));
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
    // Counts every call and keeps the latest answer, so a second reply would show up in the count.
    replyWithGuard([&](CommandResult r) { ++replies, answer = std::move(r); }, "待機に失敗しました", c.work);
    // Must be an ASSERT: without a reply the optional is empty, and the lines below dereference
    // it.
    ASSERT_EQ(replies, 1) << c.why;
    EXPECT_EQ(answer->ok(), c.ok) << c.why;
    if (!c.ok) EXPECT_EQ(answer->error(), c.error) << c.why;
  }
}

TEST(ReplyWithGuard, AThrowingReplyIsNotAnsweredAgain) {
  int replies = 0;
  // A guard that called reply inside its own try block would catch this exception and reply a
  // second time. The exception must reach the caller instead, with the count still at 1.
  auto reply = [&](CommandResult) {
    ++replies;
    throw std::runtime_error("reply failed");
  };
  EXPECT_THROW(replyWithGuard(reply, "待機に失敗しました", [] { return CommandResult(Json(1)); }), std::runtime_error);
  EXPECT_EQ(replies, 1);
}

}  // namespace
}  // namespace velmaris
