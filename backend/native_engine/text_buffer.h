#pragma once
// The bytes of one side, read once and kept for the session's life. Large
// buffers come straight from the kernel on huge pages: a fresh buffer of a
// gigabyte is otherwise mostly page faults and zero-filling.
#include <cstddef>
#include <string>
#include <string_view>

namespace velmaris {

class TextBuffer {
 public:
  TextBuffer() = default;
  explicit TextBuffer(std::string text);
  // Room for `capacity` bytes, size 0, contents unspecified.
  static TextBuffer withCapacity(std::size_t capacity);

  TextBuffer(TextBuffer&& other) noexcept { *this = std::move(other); }
  TextBuffer& operator=(TextBuffer&& other) noexcept;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer() { release(); }

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // Shrinks or grows within the capacity.
  void setSize(std::size_t size) { size_ = size; }
  // Grows the capacity, keeping the bytes.
  void reserve(std::size_t capacity);
  std::string_view view() const { return {data_, size_}; }

 private:
  void release() noexcept;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
  std::string owned_;  // small buffers and decoded text
};

}  // namespace velmaris
