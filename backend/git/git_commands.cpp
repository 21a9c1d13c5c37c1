/*
 * Turns three named commands into calls on the repository reader, and the reader's results into
 * JSON. A handler works in two steps: the outer function reads the arguments, and the function it
 * returns does the git work and yields either JSON or the reader's failure. The returned function
 * holds its own copies of the path, limit or target, so it does not depend on the argument object.
 * The environment is asked for when the git work runs, not at registration.
 */
#include "git_commands.h"

#include "git_repository.h"

namespace velmaris {
namespace {

constexpr std::string_view kThreadFailedMessage = "git の処理を開始できませんでした";
constexpr std::string_view kInternalMessage = "git の処理中に内部エラーが発生しました";

// Requires an object under target and reads the fields its kind needs. Revisions are copied as
// they come; diffArguments checks them before git sees them.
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
    // Prefixes the key so that the error names the nested place: a complaint about sha becomes one
    // about target.sha.
    throw ArgumentError("target." + e.key(), e.what());
  }
}

// git runs on the table's pool so that the window keeps answering; whatever
// happens there ends as the command's one reply.
BlockingFailure gitFailure() {
  return BlockingFailure{std::string(kInternalMessage), std::string(kThreadFailedMessage)};
}

}  // namespace

void registerGitCommands(CommandTable& table, std::function<git::GitEnvironment()> environment) {
  table.addBlocking("git_open_repository", gitFailure(), [environment](const CommandArgs& args) {
    std::string path = args.string("path");
    return [environment, path]() -> CommandResult {
      auto info = git::openRepository(environment(), path);
      if (!info) return info.failure();
      // branch and head may both be unset in a successful answer, for example in a repository that
      // has no commits yet.
      return Json{{"path", info->path}, {"branch", valueOrNull(info->branch)}, {"head", valueOrNull(info->head)}};
    };
  });

  table.addBlocking("git_log", gitFailure(), [environment](const CommandArgs& args) {
    std::string path = args.string("path");
    std::optional<std::uint32_t> limit = args.optionalU32("limit");
    return [environment, path, limit]() -> CommandResult {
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
    };
  });

  table.addBlocking("git_diff", gitFailure(), [environment](const CommandArgs& args) {
    std::string path = args.string("path");
    git::DiffTarget target = decodeTarget(args);
    return [environment, path, target]() -> CommandResult {
      auto patch = git::readDiff(environment(), path, target);
      if (!patch) return patch.failure();
      // Moves the patch into the JSON string, since it can be many megabytes long.
      return Json(std::move(*patch));
    };
  });
}

void registerGitCommands(CommandTable& table) {
  // fromProcess is called inside the lambda, so PATH is read again for each command that runs.
  registerGitCommands(table, [] { return git::GitEnvironment::fromProcess(); });
}

}  // namespace velmaris
