/*
 * Turns a request path into a response body held in memory. serveAsset drives the steps: findAsset
 * picks the table entry, decompressAsset unpacks its blob, and contentTypeFor derives the type
 * from the entry's suffix. A miss in either of the first two ends the request with nullopt.
 * Nothing is cached, so each request decompresses again.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace velmaris {

std::optional<EmbeddedAsset> findAsset(std::span<const EmbeddedAsset> table, std::string_view requestPath) {
  std::string_view key = requestPath;
  // One slash is dropped: "/assets/a.js" looks up "assets/a.js", while "//a.js" looks up "/a.js".
  if (!key.empty() && key.front() == '/') key.remove_prefix(1);
  if (key.empty()) key = "index.html";
  for (const auto& asset : table)
    if (asset.path == key) return asset;
  return std::nullopt;
}

std::optional<std::string> decompressAsset(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  // This starting value makes the loop run the first time.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    // The decoder advances next_in and available_in itself, so the next round continues where this
    // one stopped. The whole input is given at once, so a truncated blob ends the loop with a
    // request for more input, which counts as failure below.
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string contentTypeFor(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".bcmap", "application/octet-stream"},
  };
  // The length test comes first because a path shorter than the suffix would make the subtraction
  // wrap around.
  for (const auto& [suffix, type] : kTypes)
    if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix) return std::string(type);
  return "application/octet-stream";
}

std::optional<ServedAsset> serveAsset(std::span<const EmbeddedAsset> table, std::string_view requestPath) {
  auto asset = findAsset(table, requestPath);
  if (!asset) return std::nullopt;
  auto body = decompressAsset(asset->compressed);
  if (!body) return std::nullopt;
  // The type comes from the entry's path, not the request's: "/" has no suffix but serves
  // index.html as text/html.
  std::string type = contentTypeFor(asset->path);
  bool isDocument = type.starts_with("text/html");
  return ServedAsset{std::move(type), std::move(*body), isDocument};
}

}  // namespace velmaris
