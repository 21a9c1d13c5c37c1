#include "git_commands.h"

#include <exception>
#include <system_error>
#include <thread>

#include "git_repository.h"

namespace velmaris {
namespace {

constexpr std::string_view kThreadFailedMessage = "git の処理を開始できませんでした";
constexpr std::string_view kInternalMessage = "git の処理中に内部エラーが発生しました";

git::DiffTarget decodeTarget(const CommandArgs& args) {
  const Json* raw = args.raw("target");
  if (raw == nullptr || !raw->is_object()) throw ArgumentError("target", "オブジェクトが必要です");
  const CommandArgs target(*raw);
  try {
    using Kind = git::DiffTarget::Kind;
    std::string kind = target.oneOf("kind", {"unstaged", "staged", "working", "commit", "range"});
    git::DiffTarget decoded;
    if (kind == "unstaged") decoded.kind = Kind::Unstaged;
    if (kind == "staged") decoded.kind = Kind::Staged;
    if (kind == "working") decoded.kind = Kind::Working;
    if (kind == "commit") {
      decoded.kind = Kind::Commit;
      decoded.sha = target.string("sha");
    }
    if (kind == "range") {
      decoded.kind = Kind::Range;
      decoded.from = target.string("from");
      decoded.to = target.string("to");
    }
    return decoded;
  } catch (const ArgumentError& e) {
    throw ArgumentError("target." + e.key(), e.what());
  }
}

// git runs on its own thread so that the window keeps answering; whatever
// happens there ends as the command's one reply.
void replyFromThread(const CommandReply& reply, std::function<CommandResult()> work) {
  auto task = [reply, work = std::move(work)] { replyWithGuard(reply, kInternalMessage, work); };
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error&) {
    reply(Failure{std::string(kThreadFailedMessage)});
  }
}

}  // namespace

void registerGitCommands(CommandTable& table, NativeDialogs& dialogs,
                         std::function<git::GitEnvironment()> environment) {
  table.addAsync("git_open_repository", [environment](const CommandArgs& args, CommandReply reply) {
    std::string path = args.string("path");
    replyFromThread(reply, [environment, path]() -> CommandResult {
      auto info = git::openRepository(environment(), path);
      if (!info) return info.failure();
      return Json{{"path", info->path}, {"branch", valueOrNull(info->branch)}, {"head", valueOrNull(info->head)}};
    });
  });

  table.addAsync("git_log", [environment](const CommandArgs& args, CommandReply reply) {
    std::string path = args.string("path");
    std::optional<std::uint32_t> limit = args.optionalU32("limit");
    replyFromThread(reply, [environment, path, limit]() -> CommandResult {
      auto entries = git::readLog(environment(), path, limit);
      if (!entries) return entries.failure();
      Json answer = Json::array();
      for (const auto& entry : *entries)
        answer.push_back(Json{{"sha", entry.sha},
                              {"short_sha", entry.shortSha},
                              {"subject", entry.subject},
                              {"author", entry.author},
                              {"date", entry.date}});
      return answer;
    });
  });

  table.addAsync("git_diff", [environment](const CommandArgs& args, CommandReply reply) {
    std::string path = args.string("path");
    git::DiffTarget target = decodeTarget(args);
    replyFromThread(reply, [environment, path, target]() -> CommandResult {
      auto patch = git::readDiff(environment(), path, target);
      if (!patch) return patch.failure();
      return Json(std::move(*patch));
    });
  });

  // The repository screen's folder choice; the answer arrives on the main thread.
  table.addAsync("dialog_choose_folder", [&dialogs](const CommandArgs& args, CommandReply reply) {
    dialogs.chooseFolder(args.string("title"), [reply](std::optional<std::string> path) {
      reply(valueOrNull(path));
    });
  });
}

void registerGitCommands(CommandTable& table, NativeDialogs& dialogs) {
  registerGitCommands(table, dialogs, [] { return git::GitEnvironment::fromProcess(); });
}

}  // namespace velmaris
