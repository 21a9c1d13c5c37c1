// Writes the benchmark's file pairs with fixed seeds, so that every run sees
// the same bytes.
//   make_corpus KIND SIZE_MB LEFT RIGHT
// KIND: log (0.1 % of lines changed, inserted or deleted), crlf (the same
// pair, the right side with CRLF), different (unrelated texts), repeated (few
// distinct lines, blocks moved about).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The state must not start at zero, since shifts and xors would keep it there and every draw would
// be zero.
struct Rng {  // xorshift64*: fast and the same everywhere
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ULL;
  }
  // A value from 0 to n - 1; n must not be zero.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// INFO is listed three times in six, so about half of the lines get it.
const char* const kLevels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"};
const char* const kPaths[] = {"/api/v1/orders", "/api/v1/users", "/api/v2/search", "/static/app.js", "/health",
                              "/api/v1/orders/items", "/login", "/api/v2/reports/daily"};
const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                              "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"};

void logLine(Rng& rng, std::uint64_t i, std::string& out) {
  char buf[256];
  // A time in milliseconds. Lines are 37 apart and the random part is at most 29, so times rise
  // strictly with i.
  const std::uint64_t t = 1767000000000ULL + i * 37 + rng.below(30);
  const int n = std::snprintf(buf, sizeof buf,
                              "%llu.%03llu %s [worker-%02llu] request id=%016llx path=%s status=%d latency=%llums "
                              "user=%s-%llu\n",
                              static_cast<unsigned long long>(t / 1000), static_cast<unsigned long long>(t % 1000),
                              kLevels[rng.below(6)], static_cast<unsigned long long>(rng.below(32)),
                              static_cast<unsigned long long>(rng.next()), kPaths[rng.below(8)],
                              rng.below(10) == 0 ? 500 : 200, static_cast<unsigned long long>(rng.below(900)),
                              kWords[rng.below(16)], static_cast<unsigned long long>(rng.below(100000)));
  // A line is far shorter than the buffer, so n is the number of characters really written.
  out.append(buf, static_cast<std::size_t>(n));
}

void randomLine(Rng& rng, std::string& out) {
  // From 3 to 14 words per line.
  const std::uint64_t words = 3 + rng.below(12);
  for (std::uint64_t w = 0; w < words; ++w) {
    if (w) out += ' ';
    out += kWords[rng.below(16)];
    out += std::to_string(rng.below(1000000));
  }
  out += '\n';
}

bool writeFile(const char* path, const std::string& text) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the expression so that the file is closed even after a short write; it
  // can also report buffered data that failed to reach the disk.
  return std::fclose(f) == 0 && ok;
}

std::string toCrlf(const std::string& text) {
  std::string out;
  // Leaves room for one added '\r' per 40 bytes; shorter lines only cost a reallocation.
  out.reserve(text.size() + text.size() / 40);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_corpus log|crlf|different|repeated SIZE_MB LEFT RIGHT\n");
    return 2;
  }
  const std::string kind = argv[1];
  // Decimal megabytes. Text that is not a number counts as 0 and gives empty files.
  const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1000 * 1000;
  std::string left, right;
  left.reserve(bytes + 4096);
  right.reserve(bytes + 4096);
  if (kind == "log" || kind == "crlf") {
    // The edits draw from a generator of their own, so the left text does not depend on which
    // lines are edited.
    Rng rng{0x5eed0001}, edits{0x5eed0002};
    std::uint64_t i = 0;
    std::string line;
    while (left.size() < bytes) {
      line.clear();
      logLine(rng, i++, line);
      left += line;
      // One line in a thousand is edited: changed, deleted or preceded by a new one.
      if (edits.below(1000) != 0) {
        right += line;
        continue;
      }
      // Each kind of edit is equally likely. The counter i has already moved on, so a new line
      // carries the time slot of the next one.
      switch (edits.below(3)) {
        case 0: logLine(edits, i, right); break;  // changed
        case 1: break;                            // deleted
        default:                                  // inserted before
          logLine(edits, i, right);
          right += line;
      }
    }
    if (kind == "crlf") right = toCrlf(right);
  } else if (kind == "different") {
    // Different seeds give unrelated lines, though both sides draw on the same word list.
    Rng a{0x5eed0003}, b{0x5eed0004};
    while (left.size() < bytes) randomLine(a, left);
    while (right.size() < bytes) randomLine(b, right);
  } else if (kind == "repeated") {
    // A few hundred distinct lines, repeated; the right side has blocks of the
    // left moved elsewhere.
    Rng rng{0x5eed0005};
    std::vector<std::string> vocabulary(300);
    for (auto& v : vocabulary) randomLine(rng, v);
    std::vector<std::string> blocks;
    while (left.size() < bytes) {
      std::string block;
      // Blocks hold 50 to 549 lines.
      const std::uint64_t lines = 50 + rng.below(500);
      // One line in eight is drawn from all 300, the others from the first 20, so a few lines
      // repeat very often.
      for (std::uint64_t k = 0; k < lines; ++k) block += vocabulary[rng.below(rng.below(8) == 0 ? 300 : 20)];
      left += block;
      blocks.push_back(std::move(block));
    }
    // Every second block has a one in four chance of trading places with a later one. With 5
    // blocks and k = 2 the partner is 3 or 4. The condition k + 1 < size keeps the range passed to
    // below() above zero. Swapping only reorders, so both sides hold the same lines.
    for (std::size_t k = 0; k + 1 < blocks.size(); k += 2)
      if (rng.below(4) == 0) std::swap(blocks[k], blocks[k + 1 + rng.below(blocks.size() - k - 1)]);
    for (auto& block : blocks) right += block;
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  if (!writeFile(argv[3], left) || !writeFile(argv[4], right)) {
    std::perror("write");
    return 1;
  }
  return 0;
}
