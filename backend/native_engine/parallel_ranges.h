#pragma once
// Splitting one pass over a large text across a few threads.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace velmaris {

// Below this many bytes a pass runs on the calling thread alone: starting
// threads costs more than it saves.
inline constexpr std::size_t kParallelFromBytes = 16 * 1024 * 1024;
// At most two jobs run at once; each takes a few cores for its short passes.
inline constexpr std::size_t kMaxPassThreads = 8;

// Cuts text into about `parts` pieces, each ending just after a '\n' (or at
// the end), so that no line and no UTF-8 sequence is cut. Returns the piece
// boundaries, first 0 and last text.size().
std::vector<std::size_t> cutAfterNewlines(std::string_view text, std::size_t parts);

// Runs task(k) for k in [0, count): all but the first on threads of their own,
// joined before returning. If a thread cannot start, its task runs here. The
// first exception of any part is rethrown after all have ended.
void runParts(std::size_t count, const std::function<void(std::size_t)>& task);

// How many pieces a pass over `bytes` bytes is worth.
std::size_t passParts(std::size_t bytes);

}  // namespace velmaris
