#pragma once
// The built interface, compiled into the executable as Brotli-compressed blobs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmaris {

struct EmbeddedAsset {
  std::string_view path;  // e.g. "index.html", "assets/index-abc.js"
  std::span<const std::uint8_t> compressed;
};

// The generated table (see tools/embed_assets.cpp).
std::span<const EmbeddedAsset> embeddedAssets();

struct ServedAsset {
  std::string contentType;
  std::string body;
  bool isDocument;  // documents carry the content-security policy
};

// Maps the path of a request to an entry of the table. There is no file
// system behind it: the path is compared as it stands, so "..", absolute and
// percent-encoded paths can only miss.
std::optional<EmbeddedAsset> findAsset(std::span<const EmbeddedAsset> table, std::string_view requestPath);

// nullopt when the blob does not decompress.
std::optional<std::string> decompressAsset(std::span<const std::uint8_t> compressed);

std::string contentTypeFor(std::string_view path);

// Look-up, decompression and content type together; nullopt means 404.
std::optional<ServedAsset> serveAsset(std::span<const EmbeddedAsset> table, std::string_view requestPath);

}  // namespace velmaris
