/*
 * Checks that the context is built on a thread with the requested stack, that a throwing build
 * ends up as a flag in the result, and that command-line words reach the shell options.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "startup.h"

namespace velmaris {
namespace {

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
  // At least, not equal: the system may give a thread more than was asked for.
  EXPECT_GE(seenStack, kContextThreadStackBytes);

  auto panicked = buildContextOnBigStack([]() -> AppContext { throw std::runtime_error("bad config"); });
  EXPECT_TRUE(panicked.threadCreated);
  EXPECT_TRUE(panicked.panicked);
}

TEST(Startup, ShellOptions) {
  // Unlike the command-line parser, this one is given the program name as the first word.
  const char* args[] = {"velmaris", "--automation", "--dialog-answers=/tmp/answers"};
  auto options = parseShellOptions(std::span<char* const>(const_cast<char**>(args), 3));
  EXPECT_TRUE(options.automation);
  EXPECT_EQ(options.dialogAnswersFile, "/tmp/answers");
  const char* plain[] = {"velmaris"};
  EXPECT_FALSE(parseShellOptions(std::span<char* const>(const_cast<char**>(plain), 1)).automation);
}

}  // namespace
}  // namespace velmaris
