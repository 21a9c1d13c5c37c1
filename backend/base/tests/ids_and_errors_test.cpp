/*
 * Checks the shape and uniqueness of generated ids, and both paths of the error text lookup.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <set>

#include "base/ids.h"
#include "base/system_error_text.h"

namespace velmaris {
namespace {

TEST(Ids, PrefixAndVersion4HexDigits) {
  // After the prefix come 12 + 1 + 3 + 1 + 15 = 32 digits; the fixed 4 and the [89ab] are the
  // version and variant digits.
  const std::regex format("(source|job|session)-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  std::set<std::string> seen;
  for (const char* prefix : {"source", "job", "session"})
    for (int i = 0; i < 100; ++i) {
      auto id = makeId(prefix);
      EXPECT_TRUE(std::regex_match(id, format)) << id;
      EXPECT_TRUE(seen.insert(id).second) << id;
    }
}

TEST(SystemErrorText, CommonReasonsInJapaneseOthersWithTheirNumber) {
  EXPECT_EQ(systemErrorText(ENOENT), "ファイルまたはフォルダが見つかりません");
  EXPECT_EQ(systemErrorText(EACCES), "アクセスが拒否されました");
  // EPROTO is not in the table, so this takes the fallback.
  const std::string other = systemErrorText(EPROTO);
  EXPECT_NE(other.find("（errno " + std::to_string(EPROTO) + "）"), std::string::npos) << other;
}

}  // namespace
}  // namespace velmaris
