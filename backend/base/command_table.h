#pragma once
// The command bridge's table: named commands over JSON argument objects.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "blocking_pool.h"
#include "json.h"
#include "result.h"

namespace velmaris {

using CommandResult = Result<Json>;
using CommandReply = std::function<void(CommandResult)>;

// Thrown by CommandArgs while decoding; the table turns it into the bridge's
// argument message before the handler has done anything.
class ArgumentError : public std::runtime_error {
 public:
  ArgumentError(std::string key, std::string problem)
      : std::runtime_error(problem), key_(std::move(key)) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// Typed access to one command's argument object. Every accessor throws
// ArgumentError for a missing or ill-typed key.
class CommandArgs {
 public:
  explicit CommandArgs(const Json& object) : object_(object) {}

  std::string string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  std::optional<std::uint64_t> optionalU64(std::string_view key) const;
  std::optional<std::uint32_t> optionalU32(std::string_view key) const;
  // A string restricted to the given values.
  std::string oneOf(std::string_view key, std::initializer_list<std::string_view> allowed) const;
  // The raw member; absent or null yields nullptr.
  const Json* raw(std::string_view key) const;

 private:
  const Json& member(std::string_view key) const;
  const Json& object_;
};

// What a blocking command answers when its work fails.
struct BlockingFailure {
  // "{prefix}: {reason}" when the work throws or cannot start.
  std::string prefix;
  // When set, answered as it is instead when the work cannot start.
  std::optional<std::string> notStarted;
};

class CommandTable {
 public:
  using SyncHandler = std::function<CommandResult(const CommandArgs&)>;
  // An asynchronous handler must call reply exactly once, from any thread.
  using AsyncHandler = std::function<void(const CommandArgs&, CommandReply)>;
  // A blocking handler decodes its arguments on the receiving thread and
  // gives back the work, which runs on the table's pool.
  using BlockingWork = std::function<CommandResult()>;
  using BlockingHandler = std::function<BlockingWork(const CommandArgs&)>;

  CommandTable();
  // Shuts the pool down: its stop callbacks run and its threads are joined
  // while whatever the handlers refer to still exists.
  ~CommandTable();
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  void add(std::string name, SyncHandler handler);
  void addAsync(std::string name, AsyncHandler handler);
  void addBlocking(std::string name, BlockingFailure failure, BlockingHandler handler);

  // Runs work on the pool and replies with what it answers, through
  // replyWithGuard; for the follow-up of an asynchronous command (a dialog's
  // answer). Never throws: work that cannot start is answered at once.
  void runBlocking(const CommandReply& reply, const BlockingFailure& failure, BlockingWork work) const;

  // The pool blocking commands run on, for other long work of the handlers.
  BlockingPool& pool() const { return *pool_; }

  // Runs a command. Never throws: unknown names, argument errors and anything a
  // handler throws become a failure passed to reply.
  void invoke(std::string_view name, const Json& args, const CommandReply& reply) const;

  // Decodes one raw bridge message {"command": ..., "args": {...}} and invokes it.
  void invokeMessage(std::string_view message, const CommandReply& reply) const;

 private:
  struct Entry {
    SyncHandler sync;
    AsyncHandler async;
    BlockingHandler blocking;
    BlockingFailure failure;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  std::unique_ptr<BlockingPool> pool_;
};

// Replies with what `work` answers, or with "{failure}: {reason}" when it
// throws: the guard for work that runs away from the receiving thread, out of
// reach of the table's own.
void replyWithGuard(const CommandReply& reply, std::string_view failure,
                    const std::function<CommandResult()>& work);

std::string unknownCommandMessage(std::string_view name);
std::string argumentMessage(std::string_view command, std::string_view key, std::string_view problem);
std::string tooDeepMessage(std::string_view command);

}  // namespace velmaris
