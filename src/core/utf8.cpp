#include "core/utf8.h"

#include <cstdint>
#include <cstring>

namespace mervok_lib::core {

namespace {

constexpr bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The sequence at `i`: its width when well formed, else 0 with `bad` set to
// the bytes known bad (0 when the text ends inside the sequence).
std::size_t check_at(const unsigned char* text, std::size_t size, std::size_t i, std::size_t& bad) noexcept {
  const unsigned char lead = text[i];
  if (lead < 0x80) return 1;
  // The allowed range of the second byte rules out overlong forms,
  // surrogates and code points above U+10FFFF.
  std::size_t width = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (i + k >= size) {
      bad = 0;
      return 0;
    }
    const unsigned char byte = text[i + k];
    const bool ok = k == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    if (!ok) {
      bad = k;
      return 0;
    }
  }
  return width;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
  std::size_t bad = 0;
  return check_at(reinterpret_cast<const unsigned char*>(text.data()), text.size(), i, bad);
}

std::optional<Utf8Fault> find_utf8_fault(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Dataset files and column texts are almost all ASCII: skip whole
    // words of it.
    if (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    std::size_t bad = 0;
    const std::size_t width = check_at(bytes, size, i, bad);
    if (width == 0) return Utf8Fault{i, bad};
    i += width;
  }
  return std::nullopt;
}

}  // namespace mervok_lib::core
