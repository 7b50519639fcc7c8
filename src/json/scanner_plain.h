#pragma once
// Finding the end of a string's plain run, shared by the scanner's inline
// fast path and its out-of-line string code.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace mervok_lib::json::plain {

inline constexpr std::array<bool, 256> kStopBytes = [] {
  std::array<bool, 256> stop{};
  for (int c = 0; c < 0x20; ++c) stop[c] = true;
  for (int c = 0x80; c < 0x100; ++c) stop[c] = true;
  stop['"'] = true;
  stop['\\'] = true;
  return stop;
}();

// The first byte at or after `p` that is a quote, a backslash, a control
// character or not ASCII; `end` when there is none. Eight bytes at a time.
inline const char* skip(const char* p, const char* end) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    // A byte below 0x20 borrows into its high bit, a byte of 0x80 or more has
    // it already; a borrow can only mark bytes above a byte that stops anyway.
    const std::uint64_t stops =
        (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | (word - kOnes * 0x20) | word) & kHigh;
    if (stops != 0) {
      // Little-endian: the lowest marked byte is the first stop, and it is
      // exact, since false marks only sit above a true one.
      if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(stops) / 8;
      break;
    }
    p += 8;
  }
  while (p != end && !kStopBytes[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace mervok_lib::json::plain
