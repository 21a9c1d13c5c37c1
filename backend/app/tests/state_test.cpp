/*
 * Covers small pieces of process-wide state and start-up: generated ids, the engine's locked
 * tables, the thread that builds the context, error texts and shell options. Each test makes its
 * own objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "ids.h"
#include "native_engine_state.h"
#include "startup.h"
#include "system_error_text.h"

namespace velmaris {
namespace {

TEST(Ids, PrefixAndVersion4HexDigits) {
  // After the prefix come 12 + 1 + 3 + 1 + 15 = 32 hex digits, a version 4 UUID without its
  // hyphens: the fixed 4 is the version, and 8, 9, a or b the variant.
  const std::regex format("(source|job|session)-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  std::set<std::string> seen;
  for (const char* prefix : {"source", "job", "session"})
    for (int i = 0; i < 100; ++i) {
      auto id = makeId(prefix);
      EXPECT_TRUE(std::regex_match(id, format)) << id;
      EXPECT_TRUE(seen.insert(id).second) << id;
    }
}

TEST(NativeEngineState, StartsEmptyAndPoisonsWhenAHolderThrows) {
  NativeEngineState state;
  {
    // The inner scope gives the lock back before the next lock() call. This normal release leaves
    // the state usable.
    auto tables = state.lock();
    ASSERT_TRUE(tables);
    EXPECT_TRUE((*tables)->sources.empty());
    EXPECT_TRUE((*tables)->jobs.empty());
    EXPECT_TRUE((*tables)->sessions.empty());
    EXPECT_TRUE((*tables)->sessionOrder.empty());
  }
  try {
    auto tables = state.lock();
    (*tables)->sources["source-x"] = SourceRecord{"/tmp/x", "x", 1, std::nullopt};
    // Unwinding destroys tables while the exception is in flight, and a release of that kind is
    // what poisons the state.
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state.poisoned());
  // From then on lock() answers null, so callers must test the result before reaching for the
  // tables.
  EXPECT_EQ(state.lock(), nullptr);
}

TEST(Startup, ContextIsBuiltOnAThreadWithTheRequestedStack) {
  std::size_t seenStack = 0;
  auto built = buildContextOnBigStack([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seenStack);
    pthread_attr_destroy(&attr);
    return AppContext{buildAppConfig(), {}};
  });
  EXPECT_TRUE(built.threadCreated);
  EXPECT_FALSE(built.panicked);
  ASSERT_TRUE(built.context);
  EXPECT_GE(seenStack, kContextThreadStackBytes);

  auto panicked = buildContextOnBigStack([]() -> AppContext { throw std::runtime_error("bad config"); });
  EXPECT_TRUE(panicked.threadCreated);
  EXPECT_TRUE(panicked.panicked);
}

TEST(SystemErrorText, CommonReasonsInJapaneseOthersWithTheirNumber) {
  EXPECT_EQ(systemErrorText(ENOENT), "ファイルまたはフォルダが見つかりません");
  EXPECT_EQ(systemErrorText(EACCES), "アクセスが拒否されました");
  // EPROTO stands for the codes without a text of their own; the number is kept so the cause can
  // still be looked up.
  const std::string other = systemErrorText(EPROTO);
  EXPECT_NE(other.find("（errno " + std::to_string(EPROTO) + "）"), std::string::npos) << other;
}

TEST(Startup, ShellOptions) {
  const char* args[] = {"velmaris", "--automation", "--dialog-answers=/tmp/answers"};
  auto options = parseShellOptions(std::span<char* const>(const_cast<char**>(args), 3));
  EXPECT_TRUE(options.automation);
  EXPECT_EQ(options.dialogAnswersFile, "/tmp/answers");
  const char* plain[] = {"velmaris"};
  EXPECT_FALSE(parseShellOptions(std::span<char* const>(const_cast<char**>(plain), 1)).automation);
}

}  // namespace
}  // namespace velmaris
