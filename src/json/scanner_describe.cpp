// Describing an offending value in "invalid type" and "invalid value"
// messages. Kept apart from the scanning itself: only failing reads need it.

#include <string>

#include "core/numeric.h"
#include "json/scanner.h"

namespace mervok_lib::json {
using core::append_integer;

// Appends a kind-specific prefix, then the value. For example, Kind::Signed with i = -5 gives
// "integer `-5`". The text of a float comes entirely from core::append_f64.
void Number::describe(std::string& out) const {
  switch (kind) {
    case Kind::Unsigned:
      out += "integer `";
      append_integer(out, u);
      break;
    case Kind::Signed:
      out += "integer `";
      append_integer(out, i);
      break;
    case Kind::Float:
      out += "floating point `";
      core::append_f64(out, f);
      break;
  }
  // The closing backtick is written once after the switch, so it is shared by all three kinds.
  out += '`';
}

void append_debug_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          // The high nibble is written only when it is nonzero: 0x05 gives one digit and 0x1F
          // gives two.
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else if (c == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) < 0xA0) {
          // U+0080..U+009F: the C1 control characters.
          const auto low = static_cast<unsigned char>(text[++k]);
          out += "\\u{";
          out += kHex[low >> 4];
          out += kHex[low & 0xF];
          out += '}';
        } else {
          // All other bytes, including the other UTF-8 sequences, are copied unchanged.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Scalars are consumed so that the recorded place falls after the whole value. When the value
// itself is malformed, its syntax fault is recorded and returned instead, and the invalid-type
// message is dropped.
bool Scanner::invalid_type(std::string_view expected) {
  std::string message = "invalid type: ";
  // Uses peek, not peek_ws, because the caller must already have skipped blanks. At the end, kEof
  // reaches the default case.
  switch (peek()) {
    case 'n':
      bump();
      if (!parse_ident("ull")) return false;
      message += "null";
      break;
    case 't':
      bump();
      if (!parse_ident("rue")) return false;
      message += "boolean `true`";
      break;
    case 'f':
      bump();
      if (!parse_ident("alse")) return false;
      message += "boolean `false`";
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      Number number;
      if (!read_number(number)) return false;
      number.describe(message);
      break;
    }
    case '"': {
      bump();
      std::string_view text;
      // The view may point into scratch_. It is used at once, before any other string could
      // overwrite it.
      if (!read_string(text)) return false;
      message += "string ";
      append_debug_quoted(message, text);
      break;
    }
    case '[':
      message += "sequence";
      break;
    case '{':
      message += "map";
      break;
    default:
      // Also reached at the end of the text, where fail_peek has no byte to count.
      return fail_peek("expected value");
  }
  message += ", expected ";
  message += expected;
  // For a string such as "3", the fault is placed right after its closing quote. For [ or {, it is
  // placed before the bracket, which was not consumed.
  return fail(std::move(message));
}

// Consumes nothing, so the fault sits wherever the caller left the cursor.
bool Scanner::invalid_value(std::string_view description, std::string_view expected) {
  std::string message = "invalid value: ";
  message += description;
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

}  // namespace mervok_lib::json
