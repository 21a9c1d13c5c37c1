#pragma once
#include <nlohmann/json.hpp>

namespace velmaris {
// Insertion-ordered so that answers keep the key order the page relies on.
using Json = nlohmann::ordered_json;
}  // namespace velmaris
