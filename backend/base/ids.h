#pragma once
#include <string>
#include <string_view>

namespace velmaris {

// "{prefix}-{32 lowercase hex digits of a random version-4 UUID}".
std::string makeId(std::string_view prefix);

}  // namespace velmaris
