#pragma once
// A session written as a unified diff from the left file to the right one.
#include <cstddef>
#include <ostream>
#include <string_view>

#include "comparison_session.h"

namespace velmaris {

inline constexpr std::size_t kPatchContextLines = 3;
// More context than this is the whole file for any file the engine takes.
inline constexpr std::size_t kMaxPatchContextLines = 1'000'000'000;

// Whether the two lines of an equal row differ in their bytes: the keys leave
// out terminators and the byte-order mark, a patch cannot.
bool equalRowBytesDiffer(const ComparisonSession& session, const SplitRow& row);

// Any changed row, or with `exactBytes` any equal row whose bytes differ.
bool sessionHasDifference(const ComparisonSession& session, bool exactBytes);

// Hunks with `contextLines` of context (as diff -U). With `exactBytes`, equal
// rows whose bytes differ are written as changes so that the patch turns the
// left file into the right one; otherwise they are context taken from the left.
void writeUnifiedPatch(const ComparisonSession& session, std::string_view leftLabel, std::string_view rightLabel,
                       bool exactBytes, std::ostream& out, std::size_t contextLines = kPatchContextLines);

}  // namespace velmaris
