#include <gtest/gtest.h>

#include <stdexcept>

#include "native_engine/native_engine_state.h"

namespace velmaris {
namespace {

TEST(NativeEngineState, StartsEmptyAndPoisonsWhenAHolderThrows) {
  NativeEngineState state;
  {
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
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state.poisoned());
  EXPECT_EQ(state.lock(), nullptr);
}

}  // namespace
}  // namespace velmaris
