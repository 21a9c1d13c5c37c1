/*
 * Holds bytes either in a string or in an anonymous mapping, with data_ pointing at whichever is
 * in use and mapped_ telling release() whether there is something to unmap. Growing builds a
 * second buffer, copies the used bytes and move-assigns it over the old one, so pointers and views
 * taken before a growing reserve() no longer hold.
 */
#include "text_buffer.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace velmaris {
namespace {

// Below this a heap string is as quick as a mapping.
constexpr std::size_t kMappedFrom = 4 * 1024 * 1024;

}  // namespace

TextBuffer::TextBuffer(std::string text) : owned_(std::move(text)) {
  data_ = owned_.data();
  size_ = owned_.size();
  capacity_ = owned_.size();
}

TextBuffer TextBuffer::withCapacity(std::size_t capacity) {
  TextBuffer buffer;
  if (capacity < kMappedFrom) {
    buffer.owned_.resize(capacity);
    buffer.data_ = buffer.owned_.data();
  } else {
    void* region = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    ::madvise(region, capacity, MADV_HUGEPAGE);  // advice only; fine if refused
    buffer.data_ = static_cast<char*>(region);
    buffer.mapped_ = true;
  }
  buffer.capacity_ = capacity;
  return buffer;
}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  if (this == &other) return *this;
  // Must come before the fields are overwritten: munmap needs the old data_ and capacity_.
  release();
  mapped_ = other.mapped_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  if (mapped_) {
    data_ = other.data_;
  } else {
    owned_ = std::move(other.owned_);
    // Asked of the new string, since a short string keeps its bytes inside the object and
    // other.data_ would point into the source.
    data_ = owned_.data();
  }
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
  other.mapped_ = false;
  other.owned_.clear();
  return *this;
}

void TextBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  TextBuffer bigger = withCapacity(capacity);
  if (size_ > 0) std::memcpy(bigger.data_, data_, size_);
  bigger.size_ = size_;
  *this = std::move(bigger);
}

void TextBuffer::release() noexcept {
  if (mapped_ && data_ != nullptr) ::munmap(data_, capacity_);
  data_ = nullptr;
  mapped_ = false;
}

}  // namespace velmaris
