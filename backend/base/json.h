#pragma once
#include <optional>

#include <nlohmann/json.hpp>

namespace velmaris {
// Insertion-ordered so that answers keep the key order the page relies on.
using Json = nlohmann::ordered_json;

// What the page reads as "absent": the value, or null.
template <class T>
Json valueOrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
}  // namespace velmaris
