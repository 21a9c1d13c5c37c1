// Decodes, splits and compares two small inputs cut from one buffer, then
// checks that the rows account for every line of both sides, in order, and
// that each side's text comes back from its lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native_engine/comparison_session.h"
#include "native_engine/line_keys.h"
#include "native_engine/text_decoding.h"

namespace {

// Aborts in every build, unlike assert, so the fuzzer sees a crash and the increments inside the
// row checks are always evaluated.
void check(bool condition) {
  if (!condition) std::abort();
}

// Rebuilds the text from its prefix and raw lines. line() must be free of line breaks while
// rawLine() has to carry them, or the concatenation would not match byte for byte.
void checkSide(const velmaris::SideText& side) {
  std::string rebuilt(side.text().substr(0, side.prefixLength()));
  for (std::size_t i = 0; i < side.lineCount(); ++i) {
    check(side.line(i).find_first_of("\r\n") == std::string_view::npos);
    rebuilt += side.rawLine(i);
  }
  check(rebuilt == side.text());
  check(velmaris::firstInvalidUtf8(side.text()) == side.text().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: where the buffer splits and whether whitespace is ignored.
  const bool ignoreWhitespace = data[0] & 1;
  // The upper seven bits give a fraction from 0 to 127 of 128. With size 101 and a first byte of
  // 128, cut is 1 + 100 * 64 / 128 = 51, giving 50 bytes a side. The left side can be empty; the
  // right keeps at least one byte.
  const std::size_t cut = 1 + (size - 1) * (data[0] >> 1) / 128;
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view leftBytes = all.substr(0, cut - 1), rightBytes = all.substr(cut - 1);

  auto session = velmaris::compareSides(velmaris::splitLines(velmaris::decodeText(leftBytes)),
                                        velmaris::splitLines(velmaris::decodeText(rightBytes)), ignoreWhitespace);
  check(session != nullptr);
  checkSide(session->left);
  checkSide(session->right);

  const auto leftKeys = velmaris::makeLineKeys(session->left, ignoreWhitespace);
  const auto rightKeys = velmaris::makeLineKeys(session->right, ignoreWhitespace);
  std::uint32_t nextLeft = 0, nextRight = 0;
  std::uint64_t changed = 0;
  for (const auto& row : session->splitRows) {
    using velmaris::RowKind;
    const bool hasLeft = row.left != velmaris::kNoLine, hasRight = row.right != velmaris::kNoLine;
    check(hasLeft == (row.kind != RowKind::Added));
    check(hasRight == (row.kind != RowKind::Removed));
    // Matching against a running counter rules out skipped, repeated and reordered lines; the
    // totals after the loop catch missing ones at the end.
    if (hasLeft) check(row.left == nextLeft++);
    if (hasRight) check(row.right == nextRight++);
    // Keys are compared instead of text because lines paired as equal may differ in whitespace
    // when it is ignored.
    if (row.kind == RowKind::Equal) check(leftKeys.keys[row.left] == rightKeys.keys[row.right]);
    changed += row.kind != RowKind::Equal;
  }
  check(nextLeft == session->left.lineCount());
  check(nextRight == session->right.lineCount());
  check(session->splitChanges.size() == changed);
  // A modified row is one split row but two unified rows, hence the extra count.
  check(session->unifiedRows.size() == session->splitRows.size() + session->counts.modified);
  return 0;
}
