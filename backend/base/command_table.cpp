/*
 * Looks up a command by name, decodes its arguments and delivers results or failures through a
 * reply callback. A page message enters through invokeMessage, which parses it under a depth bound
 * and hands name and arguments to invoke. invoke runs a sync or async handler on the calling
 * thread; a blocking handler merely decodes there and returns work that runBlocking queues on the
 * pool, where replyWithGuard runs it and replies. Argument getters report bad input by throwing
 * ArgumentError, which invoke turns into a failure naming command and key.
 */
#include "command_table.h"

#include <exception>
#include <limits>

namespace velmaris {
namespace {

constexpr std::string_view kMalformedMessage = "ブリッジのメッセージを解釈できませんでした";
constexpr std::string_view kInternalMessage = "コマンドの実行中に内部エラーが発生しました";

// Deepest nesting a message may have (the message object itself is level 1).
// No command takes more than a few levels; the bound keeps a hostile page from
// making the program recurse over a value built from its text.
constexpr int kMaxMessageDepth = 64;

std::string typeName(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "真偽値";
  if (value.is_number()) return "数値";
  if (value.is_string()) return "文字列";
  if (value.is_array()) return "配列";
  return "オブジェクト";
}

}  // namespace

std::string unknownCommandMessage(std::string_view name) {
  return "不明なコマンドです: " + std::string(name);
}

std::string argumentMessage(std::string_view command, std::string_view key, std::string_view problem) {
  return "コマンド " + std::string(command) + " の引数 " + std::string(key) + " が不正です: " +
         std::string(problem);
}

// A key present with null is returned as it is, so the typed getters refuse it as a wrong type,
// while raw() treats null like a missing key.
const Json& CommandArgs::member(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end()) throw ArgumentError(std::string(key), "指定されていません");
  return *it;
}

const Json* CommandArgs::raw(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string CommandArgs::string(std::string_view key) const {
  const Json& value = member(key);
  if (!value.is_string()) throw ArgumentError(std::string(key), "文字列が必要ですが" + typeName(value) + "でした");
  return value.get<std::string>();
}

bool CommandArgs::boolean(std::string_view key) const {
  const Json& value = member(key);
  if (!value.is_boolean()) throw ArgumentError(std::string(key), "真偽値が必要ですが" + typeName(value) + "でした");
  return value.get<bool>();
}

// Accepts three stored forms: unsigned, signed but not negative, and a double with a whole value.
// 3.0 gives 3; 2.5 and -1 throw. The double's range is tested before the cast, because converting
// one outside the target's range is undefined.
std::uint64_t CommandArgs::u64(std::string_view key) const {
  const Json& value = member(key);
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    // The page's numbers are doubles; whole, non-negative values below 2^64 are integers.
    if (d >= 0 && d < 18446744073709551616.0 && static_cast<double>(static_cast<std::uint64_t>(d)) == d)
      return static_cast<std::uint64_t>(d);
  }
  throw ArgumentError(std::string(key), "0以上の整数が必要ですが" + typeName(value) + "でした");
}

std::optional<std::uint64_t> CommandArgs::optionalU64(std::string_view key) const {
  if (raw(key) == nullptr) return std::nullopt;
  return u64(key);
}

std::optional<std::uint32_t> CommandArgs::optionalU32(std::string_view key) const {
  auto value = optionalU64(key);
  if (!value) return std::nullopt;
  // Without this check the cast would wrap: 4294967296 would become 0.
  if (*value > std::numeric_limits<std::uint32_t>::max())
    throw ArgumentError(std::string(key), "32ビットの範囲を超えています");
  return static_cast<std::uint32_t>(*value);
}

std::string CommandArgs::oneOf(std::string_view key, std::initializer_list<std::string_view> allowed) const {
  std::string value = string(key);
  for (auto candidate : allowed)
    if (candidate == value) return value;
  std::string list;
  for (auto candidate : allowed) list += (list.empty() ? "" : ", ") + std::string(candidate);
  throw ArgumentError(std::string(key), "\"" + value + "\" は使用できません（" + list + "）");
}

CommandTable::CommandTable() : pool_(std::make_unique<BlockingPool>()) {}

// Shut down in the destructor body, while the members still exist, so queued tasks finish before
// the entries go.
CommandTable::~CommandTable() { pool_->shutdown(); }

void CommandTable::add(std::string name, SyncHandler handler) {
  // One of the three handler slots is filled, and invoke chooses by which one it is. Registering a
  // name again replaces the earlier entry.
  entries_[std::move(name)] = Entry{std::move(handler), {}, {}, {}};
}

void CommandTable::addAsync(std::string name, AsyncHandler handler) {
  entries_[std::move(name)] = Entry{{}, std::move(handler), {}, {}};
}

void CommandTable::addBlocking(std::string name, BlockingFailure failure, BlockingHandler handler) {
  entries_[std::move(name)] = Entry{{}, {}, std::move(handler), std::move(failure)};
}

void CommandTable::runBlocking(const CommandReply& reply, const BlockingFailure& failure, BlockingWork work) const {
  std::string notStarted;
  try {
    // The task outlives this call, so it holds copies of reply and prefix and takes the work over.
    // When run() throws, the task never runs, so the failure below is not a second answer.
    pool_->run([reply, prefix = failure.prefix, work = std::move(work)] { replyWithGuard(reply, prefix, work); });
    return;
  } catch (const std::exception& e) {
    // A given notStarted replaces the whole text; otherwise the reason follows the prefix, as in
    // "更新を確認できませんでした: 終了処理中のため開始できません" when updater_check comes after shutdown began.
    notStarted = failure.notStarted.value_or(failure.prefix + ": " + e.what());
  } catch (...) {
    notStarted = failure.notStarted.value_or(failure.prefix + ": 不明なエラー");
  }
  reply(Failure{std::move(notStarted)});
}

void CommandTable::invoke(std::string_view name, const Json& args, const CommandReply& reply) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    reply(Failure{unknownCommandMessage(name)});
    return;
  }
  if (!args.is_object()) {
    reply(Failure{argumentMessage(name, "args", "オブジェクトが必要です")});
    return;
  }
  // Lives until invoke returns, so queued work must carry its own copies of what it needs from the
  // arguments.
  CommandArgs decoded(args);
  try {
    if (it->second.sync) {
      reply(it->second.sync(decoded));
    } else if (it->second.async) {
      it->second.async(decoded, reply);
    } else {
      BlockingWork work = it->second.blocking(decoded);
      runBlocking(reply, it->second.failure, std::move(work));
    }
  } catch (const ArgumentError& e) {
    reply(Failure{argumentMessage(name, e.key(), e.what())});
  } catch (const std::exception& e) {
    reply(Failure{std::string(kInternalMessage) + ": " + e.what()});
  } catch (...) {
    reply(Failure{std::string(kInternalMessage)});
  }
}

void replyWithGuard(const CommandReply& reply, std::string_view failure,
                    const std::function<CommandResult()>& work) {
  // Replied outside the try, so that a throwing reply is not answered twice.
  std::optional<CommandResult> result;
  try {
    // A Failure that the work returns passes through unchanged; the prefix is added to exceptions.
    result.emplace(work());
  } catch (const std::exception& e) {
    result.emplace(Failure{std::string(failure) + ": " + e.what()});
  } catch (...) {
    result.emplace(Failure{std::string(failure) + ": 不明なエラー"});
  }
  reply(std::move(*result));
}

std::string tooDeepMessage(std::string_view command) {
  return "コマンド " + std::string(command) + " の引数が深すぎます（" + std::to_string(kMaxMessageDepth) + " 段まで）";
}

void CommandTable::invokeMessage(std::string_view message, const CommandReply& reply) const {
  // The bound is checked while parsing: values below it are dropped unbuilt, so
  // nothing deeper than the bound ever exists to be copied or walked.
  bool tooDeep = false;
  Json::parser_callback_t bound = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
    // depth is 0 for the message object, so 63 is level 64 and still allowed, while 64 is level 65
    // and dropped. Returning false discards that value but parsing goes on, so a command name
    // after it is still found.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxMessageDepth) {
      tooDeep = true;
      return false;
    }
    return true;
  };
  const Json parsed = Json::parse(message, bound, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    reply(Failure{std::string(kMalformedMessage)});
    return;
  }
  auto command = parsed.find("command");
  if (command == parsed.end() || !command->is_string()) {
    reply(Failure{std::string(kMalformedMessage)});
    return;
  }
  if (tooDeep) {
    reply(Failure{tooDeepMessage(command->get_ref<const std::string&>())});
    return;
  }
  static const Json kNoArguments = Json::object();
  auto args = parsed.find("args");
  // Missing and null args become an empty object, so a command without arguments can be sent by
  // name alone. Both branches are const Json lvalues, so no copy is made; another type, such as an
  // array, is refused by invoke.
  const Json& given = args == parsed.end() || args->is_null() ? kNoArguments : *args;
  invoke(command->get_ref<const std::string&>(), given, reply);
}

}  // namespace velmaris
