/*
 * Quotes text for messages one UTF-8 sequence at a time: valid multi-byte sequences are copied
 * whole, invalid bytes become \xXX, and single ASCII bytes are escaped where needed.
 */
#include "bin/pacelot/text.h"


namespace pacelot {

namespace {

void append_hex_byte(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string debug_quote(std::string_view bytes) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::string out;
  // Room for the text and both quotes; escapes can only make it longer.
  out.reserve(size + 2);
  out += '"';
  std::size_t i = 0;
  while (i < size) {
    const unsigned char byte = text[i];
    const std::size_t width = mervok_lib::core::utf8_sequence_length(bytes, i);
    // A zero width marks a byte that starts no valid sequence; only that byte is shown and
    // skipped.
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
