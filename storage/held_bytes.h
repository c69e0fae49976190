// The bytes of one range a transaction holds: a buffer that grows in place where the system
// can (realloc, which moves a large block's pages rather than copying them), so that a long
// range (a night's walk of replies) never needs its old and new memory at once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace storage {

class HeldBytes {
 public:
  HeldBytes() = default;
  // n bytes of zeros.
  explicit HeldBytes(std::size_t n) { resize(n); }
  // A move takes the memory; the buffer moved from is left empty, with no memory.
  HeldBytes(HeldBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  HeldBytes& operator=(HeldBytes&& other) noexcept {
    HeldBytes(std::move(other)).swap(*this);
    return *this;
  }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() { std::free(data_); }

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  operator std::string_view() const { return std::string_view(data_, size_); }

  // Room for n bytes in all; throws std::bad_alloc when there is no memory for it.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    void* grown = std::realloc(data_, n);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = n;
  }
  // Room for need bytes in all, grown a quarter at a time rather than twice over, so that
  // what is held stays close to what is counted; throws std::bad_alloc as reserve() does.
  void grow_to(std::size_t need) {
    if (need <= capacity_) return;
    reserve(need > capacity_ + capacity_ / 4 + 4096 ? need : capacity_ + capacity_ / 4 + 4096);
  }
  // n bytes: those past the old size zeros.
  void resize(std::size_t n) {
    if (n > size_) {
      reserve(n);
      std::memset(data_ + size_, 0, n - size_);
    }
    size_ = n;
  }
  // n bytes: those past the old size as the memory holds them (for a caller that writes them
  // before it reads them).
  void resize_for_overwrite(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void append(std::string_view bytes) {
    if (bytes.empty()) return;
    reserve(size_ + bytes.size());
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  // The bytes of other, in this memory.
  void assign(std::string_view bytes) {
    size_ = 0;
    append(bytes);
  }
  void clear() { size_ = 0; }
  void swap(HeldBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace storage
