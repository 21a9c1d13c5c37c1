#pragma once
// Calling a command as the page does and waiting for its reply.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string_view>

#include "base/command_table.h"

namespace velmaris::test_support {

// The first reply of the command; "no reply" after the time-out. The reply
// owns what it writes to, so one that comes after the test gave up is harmless.
inline CommandResult callAndWait(const CommandTable& table, std::string_view name, const Json& args,
                                 std::chrono::seconds timeout = std::chrono::seconds(30)) {
  auto promise = std::make_shared<std::promise<CommandResult>>();
  auto future = promise->get_future();
  auto replies = std::make_shared<std::atomic<int>>(0);
  table.invoke(name, args, [promise, replies](CommandResult result) {
    if (replies->fetch_add(1) == 0) promise->set_value(std::move(result));
  });
  if (future.wait_for(timeout) != std::future_status::ready) return Failure{"no reply"};
  return future.get();
}

}  // namespace velmaris::test_support
