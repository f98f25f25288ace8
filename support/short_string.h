// Fixed-capacity texts with the length-byte semantics of the BBS's files.
//
// Every text of the door is a Pascal-style string: at most 255 characters of
// code page 437, whose length would sit in the first byte. A record field of
// capacity N holds at most N. Appending past the capacity cuts silently, as
// a Pascal string does; nothing here ever throws.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

template <std::size_t N>
class Text {
  static_assert(N >= 1 && N <= 255, "a text holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  constexpr Text() = default;
  Text(std::string_view s) { assign(s); }  // NOLINT: implicit like a Pascal assignment
  Text(const char* s) { assign(std::string_view(s)); }
  Text(const std::string& s) { assign(std::string_view(s)); }  // NOLINT
  template <std::size_t M>
  Text(const Text<M>& other) {  // NOLINT: assignment between capacities cuts
    assign(other.view());
  }
  Text(std::size_t count, char ch) { assign(std::string(std::min(count, N), ch)); }

  void assign(std::string_view s) {
    len_ = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::copy_n(s.data(), len_, data_.begin());
  }

  std::size_t size() const { return len_; }
  std::size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  static constexpr std::size_t capacity() { return N; }
  bool full() const { return len_ == N; }

  // 0-based access; the algorithms' 1-based positions are translated at the call.
  char operator[](std::size_t i) const { return data_[i]; }
  char& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(data_[i]); }
  char back() const { return data_[len_ - 1]; }

  std::string_view view() const { return std::string_view(data_.data(), len_); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  void clear() { len_ = 0; }
  void push_back(char c) {
    if (len_ < N) data_[len_++] = c;
  }
  void pop_back() {
    if (len_ > 0) --len_;
  }
  // Keeps the first `n` characters (no-op when already shorter).
  void truncate(std::size_t n) {
    if (n < len_) len_ = static_cast<std::uint8_t>(n);
  }
  // Removes `count` characters from 0-based `pos` (clamped like Pascal's Delete).
  void erase(std::size_t pos, std::size_t count = N) {
    if (pos >= len_) return;
    count = std::min(count, len_ - pos);
    std::copy(data_.begin() + pos + count, data_.begin() + len_, data_.begin() + pos);
    len_ = static_cast<std::uint8_t>(len_ - count);
  }
  // Inserts before 0-based `pos`; what no longer fits falls off the end.
  void insert(std::size_t pos, std::string_view s) {
    pos = std::min<std::size_t>(pos, len_);
    std::string joined = str();
    joined.insert(pos, s);
    assign(joined);
  }
  Text substr(std::size_t pos, std::size_t count = N) const {
    if (pos >= len_) return Text();
    return Text(view().substr(pos, count));
  }

  Text& operator+=(std::string_view s) {
    const std::size_t n = std::min(s.size(), N - len_);
    std::copy_n(s.data(), n, data_.begin() + len_);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return *this;
  }
  Text& operator+=(char c) {
    push_back(c);
    return *this;
  }
  template <std::size_t M>
  Text& operator+=(const Text<M>& s) {
    return *this += s.view();
  }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  std::uint8_t len_ = 0;
  std::array<char, N> data_{};
};

using ShortString = Text<255>;

// Pascal string concatenation: the result is a 255-character text, cut there.
template <std::size_t N>
ShortString operator+(const Text<N>& a, std::string_view b) {
  ShortString r(a);
  r += b;
  return r;
}
template <std::size_t N>
ShortString operator+(const Text<N>& a, char b) {
  ShortString r(a);
  r += b;
  return r;
}
template <std::size_t N, std::size_t M>
ShortString operator+(const Text<N>& a, const Text<M>& b) {
  ShortString r(a);
  r += b.view();
  return r;
}
template <std::size_t N>
ShortString operator+(std::string_view a, const Text<N>& b) {
  ShortString r(a);
  r += b.view();
  return r;
}
template <std::size_t N>
ShortString operator+(char a, const Text<N>& b) {
  ShortString r;
  r += a;
  r += b.view();
  return r;
}

}  // namespace support
