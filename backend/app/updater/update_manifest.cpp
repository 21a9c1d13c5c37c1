/*
 * Turns manifest text into a checked UpdateManifest and decides whether its version is later than
 * the running one. parseManifest goes down from the whole document to the entry of one platform
 * and returns a message at the first thing it can't use, so a manifest it returns has a readable
 * version, an HTTPS address and a non-empty signature. Both public functions read versions through
 * partsOf, so a version that parseManifest accepts can also be compared by isNewerVersion.
 */
#include "update_manifest.h"

#include <charconv>
#include <vector>

#include "base/json.h"

namespace velmaris::updater {
namespace {

constexpr std::string_view kNotJson = "更新情報を読み取れませんでした（JSON ではありません）";
constexpr std::string_view kNoVersion = "更新情報にバージョンがありません";
constexpr std::string_view kNoPlatform = "更新情報にこの環境向けのパッケージがありません";
constexpr std::string_view kNoSignature = "更新情報にパッケージの署名がありません";
constexpr std::string_view kNotHttps = "更新パッケージの取得先が HTTPS ではありません";

// A missing key and a value that is not a string both come back empty, so callers test for empty
// alone.
std::string stringAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

/** Numeric parts of a version: "v1.2.10-beta" → 1, 2, 10. Null when a part is not a number. */
std::optional<std::vector<unsigned long>> partsOf(std::string_view version) {
  if (version.starts_with('v')) version.remove_prefix(1);
  version = version.substr(0, version.find_first_of("-+"));
  std::vector<unsigned long> parts;
  while (true) {
    const auto dot = version.find('.');
    const auto part = version.substr(0, dot);
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first non-digit without an error, so the end check is what refuses
    // "1x"; the empty check refuses "1..2", and a number too large for the type sets error.
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

Result<UpdateManifest> parseManifest(std::string_view text, std::string_view platform) {
  const auto json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Failure{std::string(kNotJson)};
  UpdateManifest manifest;
  manifest.version = stringAt(json, "version");
  if (manifest.version.empty() || !partsOf(manifest.version)) return Failure{std::string(kNoVersion)};
  manifest.notes = stringAt(json, "notes");
  const auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object()) return Failure{std::string(kNoPlatform)};
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) return Failure{std::string(kNoPlatform)};
  manifest.url = stringAt(*entry, "url");
  manifest.signature = stringAt(*entry, "signature");
  if (manifest.url.empty()) return Failure{std::string(kNoPlatform)};
  if (manifest.signature.empty()) return Failure{std::string(kNoSignature)};
  if (!manifest.url.starts_with("https://")) return Failure{std::string(kNotHttps)};
  return manifest;
}

bool isNewerVersion(std::string_view candidate, std::string_view current) {
  const auto next = partsOf(candidate);
  const auto now = partsOf(current);
  if (!next || !now) return false;
  // Missing parts count as 0, so "1.2" equals "1.2.0". Parts are compared as numbers, so "1.10" is
  // later than "1.9".
  const auto length = std::max(next->size(), now->size());
  for (std::size_t i = 0; i < length; ++i) {
    const auto a = i < next->size() ? (*next)[i] : 0;
    const auto b = i < now->size() ? (*now)[i] : 0;
    if (a != b) return a > b;
  }
  return false;
}

}  // namespace velmaris::updater
