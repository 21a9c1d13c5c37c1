// The readers of git's output and the revision check on arbitrary bytes:
// log records survive a round trip, filter overrides keep the configured name,
// and an accepted revision can never be read as an option.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_process.h"
#include "git/git_repository.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The same six characters trimSpace strips, so trimmedEnds below predicts what parseLog would cut
// away.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string withoutSeparators(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\x1F' && c != '\x1E') out += c;
  return out;
}

// Five fields cut from the input at its first four NUL bytes.
std::vector<std::string> fieldsOf(std::string_view data) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // With fewer than four NULs the cut reaches the end of the input and the remaining fields come
  // out empty: a, NUL, b gives "a", "b" and three empty fields.
  for (int i = 0; i < 4; ++i) {
    std::size_t end = data.find('\0', start);
    if (end == std::string_view::npos) end = data.size();
    fields.push_back(withoutSeparators(data.substr(start, end - start)));
    start = end < data.size() ? end + 1 : data.size();
  }
  fields.push_back(withoutSeparators(data.substr(start)));
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  using namespace velmaris::git;

  for (const auto& entry : parseLog(data)) {
    // parseLog splits at both separators, so neither may be left inside a field, whatever the
    // input was.
    for (const auto* field : {&entry.sha, &entry.shortSha, &entry.subject, &entry.author, &entry.date})
      check(field->find_first_of("\x1F\x1E") == std::string::npos);
  }

  auto fields = fieldsOf(data);
  // parseLog trims a record as a whole, so whitespace can be lost at the front of the first field
  // and the back of the last. Inputs with such ends would not compare equal and are left out; the
  // inner fields may keep theirs.
  bool trimmedEnds = !fields[0].empty() && !isSpace(fields[0].front()) && !fields[4].empty() && !isSpace(fields[4].back());
  if (trimmedEnds) {
    std::string record = fields[0] + "\x1F" + fields[1] + "\x1F" + fields[2] + "\x1F" + fields[3] + "\x1F" + fields[4];
    // The newline sits where git log puts one between records. It must not end up in sha, and the
    // closing separator must not yield a third entry.
    auto entries = parseLog("\n" + record + "\x1E\n" + record + "\x1E");
    check(entries.size() == 2);
    for (const auto& entry : entries) {
      check(entry.sha == fields[0] && entry.shortSha == fields[1] && entry.subject == fields[2]);
      check(entry.author == fields[3] && entry.date == fields[4]);
    }
  }

  if (auto overrides = filterOverrides(data)) {
    check(overrides->size() % 2 == 0);
    for (std::size_t i = 0; i < overrides->size(); i += 2) {
      check((*overrides)[i] == "-c");
      const std::string& setting = (*overrides)[i + 1];
      // filterOverrides refuses names containing '=', so the first one found here is the one it
      // added.
      std::size_t equals = setting.find('=');
      check(equals != std::string::npos && equals > 0);
      std::string_view value = std::string_view(setting).substr(equals + 1);
      check(value.empty() || value == "false");
      check(data.find(std::string_view(setting).substr(0, equals)) != std::string_view::npos);
    }
  }

  if (checkRevision(data)) {
    check(!data.empty() && data.size() < kRevisionByteLimit && data.front() != '-');
    // The explicit length 7 keeps the final NUL in the set; a plain C string would end before it.
    check(data.find_first_of(std::string_view(" \t\r\n\v\f\0", 7)) == std::string_view::npos);
  }
  return 0;
}
