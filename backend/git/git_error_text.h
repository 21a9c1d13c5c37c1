#pragma once
// What git says when it refuses, led by a sentence the user can act on.
#include <string>
#include <string_view>

namespace velmaris::git {

// The oldest git whose options every call here uses (`--end-of-options`).
inline constexpr std::string_view kMinimumGitVersion = "2.24";

// git's own (trimmed, non-empty) error text, preceded on its own line by a
// Japanese sentence when it is one of the failures a user meets: a repository
// of another owner, an unknown revision, a broken repository, a git too old.
// Any other text is answered as it is.
std::string explainGitError(std::string_view gitText);

}  // namespace velmaris::git
