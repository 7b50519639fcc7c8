#include "bin/pacelot/text.h"

#include <cstdint>
#include <cstring>

namespace pacelot {

namespace {

constexpr bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes
// there do not form one.
std::size_t sequence_length(const unsigned char* text, std::size_t size, std::size_t i) noexcept {
  const unsigned char lead = text[i];
  if (lead < 0x80) return 1;
  std::size_t width = 0;
  // The allowed range of the second byte rules out overlong forms,
  // surrogates and code points above U+10FFFF.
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
    return 0;
  }
  if (size - i < width) return 0;
  if (text[i + 1] < low || text[i + 1] > high) return 0;
  for (std::size_t k = 2; k < width; ++k) {
    if (!is_continuation(text[i + k])) return 0;
  }
  return width;
}

void append_hex_byte(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // Dataset files are large and almost all ASCII: skip whole words of it.
    if (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t width = sequence_length(text, size, i);
    if (width == 0) return false;
    i += width;
  }
  return true;
}

std::string debug_quote(std::string_view bytes) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::string out;
  out.reserve(size + 2);
  out += '"';
  std::size_t i = 0;
  while (i < size) {
    const unsigned char byte = text[i];
    const std::size_t width = sequence_length(text, size, i);
    if (width == 0) {
      out += "\\x";
      append_hex_byte(out, byte);
      ++i;
      continue;
    }
    if (width > 1) {
      out.append(bytes.substr(i, width));
      i += width;
      continue;
    }
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          append_hex_byte(out, byte);
          out += '}';
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace pacelot
