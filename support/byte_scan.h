// Finding the first byte of a small class in a text, sixteen bytes at a time
// where the processor has SSE2: the output path looks for the few bytes that
// end a run of ordinary characters (ESC, a line end, "@"), and a test per byte
// cost more than the rest of the work on each character. Elsewhere the bytes
// are tested one by one. Either way the answer is the same.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace support::byte_scan {

// The bytes `Stops`, and those from `Lo` to `Hi` unless Lo > Hi.
template <std::uint8_t Lo, std::uint8_t Hi, char... Stops>
struct ByteClass {
  static constexpr bool has(std::uint8_t b) {
    return (Lo <= Hi && b >= Lo && b <= Hi) || ((b == static_cast<std::uint8_t>(Stops)) || ...);
  }
#if defined(__SSE2__)
  // Bit i: byte i of `v` is in the class.
  static unsigned in_block(__m128i v) {
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(Stops)))), ...);
    if constexpr (Lo <= Hi) {
      // Unsigned b - Lo <= Hi - Lo, as a signed compare with both sides moved by 80h.
      const __m128i offset = _mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(Lo))),
                                           _mm_set1_epi8(static_cast<char>(0x80)));
      const __m128i bound = _mm_set1_epi8(static_cast<char>((Hi - Lo + 1) ^ 0x80));
      hits = _mm_or_si128(hits, _mm_cmplt_epi8(offset, bound));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }
#endif
};

// Just the bytes `Stops`.
template <char... Stops>
using AnyOf = ByteClass<1, 0, Stops...>;

// The index of the first byte of `text` at or after `pos` in `Class`, or
// text.size() when none is.
template <class Class>
std::size_t find_first(std::string_view text, std::size_t pos) {
  const char* data = text.data();
  const std::size_t n = text.size();
  if (pos >= n) return n;
#if defined(__SSE2__)
  const auto block_at = [&](std::size_t at) {
    return Class::in_block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)));
  };
  if (n >= 16) {
    for (; pos + 16 <= n; pos += 16) {
      if (const unsigned hits = block_at(pos))
        return pos + static_cast<std::size_t>(std::countr_zero(hits));
    }
    if (pos == n) return n;
    // The last sixteen bytes, those before `pos` (seen already) shifted out.
    const unsigned hits = block_at(n - 16) >> (16 - (n - pos));
    return hits != 0 ? pos + static_cast<std::size_t>(std::countr_zero(hits)) : n;
  }
  if (n >= 8) {
    // The first eight bytes and the last eight, which overlap.
    const __m128i both =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + n - 8)));
    const unsigned hits = Class::in_block(both);
    // Bit i: byte i is in the class.
    const std::uint32_t at =
        ((hits & 0xFFu) | ((hits >> 8) << (n - 8))) & (~std::uint32_t{0} << pos);
    return at != 0 ? static_cast<std::size_t>(std::countr_zero(at)) : n;
  }
#endif
  while (pos < n && !Class::has(static_cast<std::uint8_t>(data[pos]))) ++pos;
  return pos;
}

// find_first for the bytes `Stops`.
template <char... Stops>
std::size_t find_first_of(std::string_view text, std::size_t pos) {
  return find_first<AnyOf<Stops...>>(text, pos);
}

}  // namespace support::byte_scan
