#include "parallel_ranges.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace velmaris {

std::vector<std::size_t> cutAfterNewlines(std::string_view text, std::size_t parts) {
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t nominal = std::max(cuts.back(), text.size() * k / parts);
    if (nominal >= text.size()) break;
    const void* hit = std::memchr(text.data() + nominal, '\n', text.size() - nominal);
    if (hit == nullptr) break;
    const auto cut = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
    if (cut > cuts.back() && cut < text.size()) cuts.push_back(cut);
  }
  cuts.push_back(text.size());
  return cuts;
}

void runParts(std::size_t count, const std::function<void(std::size_t)>& task) {
  // What a part throws is carried to the caller once every part has ended.
  std::vector<std::exception_ptr> errors(count);
  auto guarded = [&](std::size_t k) {
    try {
      task(k);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  // Reserved before any thread starts: a vector that fails to grow with
  // joinable threads in it would end the process instead of the pass.
  std::vector<std::thread> threads;
  std::vector<std::size_t> here;
  threads.reserve(count);
  here.reserve(count);
  for (std::size_t k = 1; k < count; ++k) {
    try {
      threads.emplace_back(guarded, k);
    } catch (const std::system_error&) {
      here.push_back(k);
    }
  }
  if (count > 0) guarded(0);
  for (std::size_t k : here) guarded(k);
  for (auto& t : threads) t.join();
  for (auto& error : errors)
    if (error) std::rethrow_exception(error);
}

std::size_t passParts(std::size_t bytes) {
  if (bytes < kParallelFromBytes) return 1;
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::min({cores, kMaxPassThreads, bytes / (kParallelFromBytes / 4)});
}

}  // namespace velmaris
