// Compact and emit. The search leaves change flags per line; many equally short
// alignments exist whenever a changed run borders lines equal to its own ends,
// and the search picks one of them by accident of its path. Compaction slides
// each group of changed lines up and down over such lines to merge it with
// neighbouring groups, and otherwise settles it as low as it goes unless it can
// line up with a change on the other side: git's xdl_change_compact
// (xdiff/xdiffi.c) without the indent heuristic, which needs the text.
#include <stdexcept>

#include "line_diff_internal.h"

namespace velmaris::line_diff::detail {
namespace {

// A maximal run [start, end) of changed lines (possibly empty).
struct Group {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

[[noreturn]] void broken(const char* what) { throw std::logic_error(std::string("line diff: ") + what); }

Group firstGroup(const ChangeSide& s) {
  Group g;
  while (s.changed[g.end]) ++g.end;
  return g;
}

// Moves to the next group; false at the end.
bool nextGroup(const ChangeSide& s, Group& g) {
  if (g.end == s.size()) return false;
  g.start = g.end + 1;
  for (g.end = g.start; s.changed[g.end]; ++g.end) {
  }
  return true;
}

// Moves to the previous group; false at the start.
bool previousGroup(const ChangeSide& s, Group& g) {
  if (g.start == 0) return false;
  g.end = g.start - 1;
  for (g.start = g.end; s.changed[static_cast<std::int64_t>(g.start) - 1]; --g.start) {
  }
  return true;
}

// Slides the group down by one line when the line after it equals its first
// line, absorbing a group it then touches.
bool slideDown(ChangeSide& s, Group& g) {
  if (g.end < s.size() && s.same(g.start, g.end)) {
    s.changed[g.start++] = 0;
    s.changed[g.end++] = 1;
    while (s.changed[g.end]) ++g.end;
    return true;
  }
  return false;
}

bool slideUp(ChangeSide& s, Group& g) {
  if (g.start > 0 && s.same(g.start - 1, g.end - 1)) {
    s.changed[--g.start] = 1;
    s.changed[--g.end] = 0;
    while (s.changed[static_cast<std::int64_t>(g.start) - 1]) --g.start;
    return true;
  }
  return false;
}

}  // namespace

bool compactChanges(ChangeSide& side, const ChangeSide& other, CancelPoll& poll) {
  Group g = firstGroup(side);
  Group go = firstGroup(other);
  constexpr std::uint32_t kNoMatch = ~0u;
  for (;;) {
    if (g.end != g.start) {
      std::uint32_t earliestEnd = 0;
      std::uint32_t endMatchingOther = kNoMatch;
      std::uint32_t groupSize = 0;
      // Shift the group up, then down, as far as it goes; whenever it absorbs
      // another group, do it again.
      do {
        groupSize = g.end - g.start;
        endMatchingOther = kNoMatch;
        while (slideUp(side, g)) {
          if (!previousGroup(other, go)) broken("group sync broken sliding up");
          if (poll.tick()) return false;
        }
        earliestEnd = g.end;
        if (go.end > go.start) endMatchingOther = g.end;
        while (slideDown(side, g)) {
          if (!nextGroup(other, go)) broken("group sync broken sliding down");
          if (go.end > go.start) endMatchingOther = g.end;
          if (poll.tick()) return false;
        }
      } while (groupSize != g.end - g.start);

      // The group is now as low as it goes. If on its way it lined up with a
      // change on the other side, move it back to the last such place, so the
      // two become one replace; otherwise leave it lowest, as git does.
      if (g.end != earliestEnd && endMatchingOther != kNoMatch) {
        while (go.end == go.start) {
          if (!slideUp(side, g)) broken("match disappeared");
          if (!previousGroup(other, go)) broken("group sync broken sliding to match");
        }
      }
    }
    if (!nextGroup(side, g)) break;
    if (!nextGroup(other, go)) broken("group sync broken moving to next group");
  }
  return true;
}

std::vector<DiffOp> emitOps(const std::uint8_t* oldChanged, std::uint32_t oldSize, const std::uint8_t* newChanged,
                            std::uint32_t newSize) {
  // Two passes over the flags: count, then fill, so the vector is allocated once.
  const auto walk = [&](auto&& emit) {
    std::uint32_t i = 0, j = 0;
    while (i < oldSize || j < newSize) {
      const std::uint32_t i0 = i, j0 = j;
      while (i < oldSize && j < newSize && !oldChanged[i] && !newChanged[j]) {
        ++i;
        ++j;
      }
      if (i > i0) emit(DiffOp{OpKind::Equal, i0, i - i0, j0, j - j0});
      const std::uint32_t i1 = i, j1 = j;
      while (i < oldSize && oldChanged[i]) ++i;
      while (j < newSize && newChanged[j]) ++j;
      const std::uint32_t deleted = i - i1, inserted = j - j1;
      if (deleted == 0 && inserted == 0) {
        if (i < oldSize || j < newSize) broken("unchanged lines left on one side only");
        break;
      }
      const OpKind kind = deleted == 0 ? OpKind::Insert : inserted == 0 ? OpKind::Delete : OpKind::Replace;
      emit(DiffOp{kind, i1, deleted, j1, inserted});
    }
  };
  std::size_t count = 0;
  walk([&](const DiffOp&) { ++count; });
  std::vector<DiffOp> ops;
  ops.reserve(count);
  walk([&](const DiffOp& op) { ops.push_back(op); });
  return ops;
}

}  // namespace velmaris::line_diff::detail
