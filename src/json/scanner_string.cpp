// Strings: the plain run of a string is found eight bytes at a time; escapes,
// control characters and non-ASCII bytes leave the fast path.

#include <cstdint>

#include "json/scanner.h"
#include "json/scanner_plain.h"

namespace mervok_lib::json {
namespace {

// Digits are tested first; OR-ing with 0x20 folds 'A'..'F' onto 'a'..'f'. Any other byte gives -1.
int hex_value(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  const unsigned char lower = c | 0x20;
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// Writes 1 to 4 bytes depending on the code point's range. For example, U+00E9 gives
// 0xC0|(0xE9>>6) = C3 and 0x80|(0xE9&0x3F) = A9. Callers pass at most 0x10FFFF and never a lone
// surrogate.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (code_point >> 6)), static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, 2);
  } else if (code_point < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (code_point >> 12)),
                          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (code_point >> 18)),
                          static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, 4);
  }
}

constexpr const char* kEofInString = "EOF while parsing a string";
constexpr const char* kControl = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kBadCodePoint = "invalid unicode code point";

}  // namespace

// Text without escapes is still handed out as a view of the input; only the
// first escape starts copying into scratch_.
bool Scanner::read_string_slow(const char* start, std::string_view& out) {
  // Copying stays off until the first backslash. From then on, start marks the first input byte
  // not yet copied into scratch_.
  bool copying = false;
  for (;;) {
    cur_ = plain::skip(cur_, end_);
    if (cur_ == end_) return fail(kEofInString);
    const auto c = static_cast<unsigned char>(*cur_);
    if (c == '"') {
      if (copying) {
        // Flushes the last run. The view of scratch_ stays valid until the next string read clears
        // it.
        scratch_.append(start, cur_);
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(cur_ - start));
      }
      ++cur_;
      return true;
    }
    if (c == '\\') {
      if (!copying) {
        // scratch_ is cleared only once per string, so that the previous string's bytes are not
        // prepended.
        scratch_.clear();
        copying = true;
      }
      // The run before the backslash is copied first, so the decoded escape lands after it. Then
      // start moves past the escape.
      scratch_.append(start, cur_);
      ++cur_;
      if (!parse_escape(scratch_)) return false;
      start = cur_;
    } else if (c < 0x20) {
      ++cur_;
      return fail(kControl);
    } else if (!check_utf8()) {
      return false;
    }
  }
}

bool Scanner::parse_escape(std::string& out) {
  // Covers a backslash that is the last byte of the input.
  if (cur_ == end_) return fail(kEofInString);
  // cur_ moves before the switch, so an invalid-escape fault counts the escape letter.
  const char c = *cur_++;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out.push_back(c);
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      return parse_unicode_escape(out);
    default:
      return fail("invalid escape");
  }
}

bool Scanner::read_hex4(unsigned& out) {
  // With fewer than four bytes left, cur_ jumps to the end so that the fault is placed at the end
  // of the text.
  if (end_ - cur_ < 4) {
    cur_ = end_;
    return fail(kEofInString);
  }
  unsigned value = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(static_cast<unsigned char>(*cur_++));
    // cur_ has already passed the bad digit, so the column includes it.
    if (digit < 0) return fail("invalid escape");
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  out = value;
  return true;
}

// A read string must hold text, so a surrogate escape needs its partner
// right behind it.
bool Scanner::parse_unicode_escape(std::string& out) {
  unsigned first = 0;
  if (!read_hex4(first)) return false;
  // A trailing surrogate (DC00..DFFF) cannot open a pair.
  if (first >= 0xDC00 && first <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  // The second escape must follow at once. A wrong byte fails right after that byte.
  for (const char expected : {'\\', 'u'}) {
    if (cur_ == end_) return fail(kEofInString);
    if (*cur_++ != expected) return fail("unexpected end of hex escape");
  }
  unsigned second = 0;
  if (!read_hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + (((first - 0xD800) << 10) | (second - 0xDC00)));
  return true;
}

// Steps over one well-formed UTF-8 sequence (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF). A fault counts the byte that broke it.
bool Scanner::check_utf8() {
  // The caller reaches this only on a byte of 0x80 or more. Leads 80..C1 and F5..FF are rejected:
  // they are either continuation bytes or the starts of overlong or out-of-range forms.
  const auto lead = static_cast<unsigned char>(*cur_++);
  int continuation = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    // Only the first continuation byte is narrowed. E0 needs A0 or more (no overlong forms), and
    // ED allows at most 9F (no surrogates).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    // F0 needs 90 or more (no overlong forms), and F4 allows at most 8F (nothing above U+10FFFF).
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return fail(kBadCodePoint);
  }
  for (; continuation > 0; --continuation) {
    // A sequence cut off by the end of the text reports EOF in a string.
    if (cur_ == end_) return fail(kEofInString);
    const auto c = static_cast<unsigned char>(*cur_++);
    if (c < low || c > high) return fail(kBadCodePoint);
    low = 0x80;
    high = 0xBF;
  }
  return true;
}

// Walks the same loop as read_string_slow, but copies and decodes nothing.
bool Scanner::skip_string() {
  for (;;) {
    cur_ = plain::skip(cur_, end_);
    if (cur_ == end_) return fail(kEofInString);
    const auto c = static_cast<unsigned char>(*cur_);
    if (c == '"') {
      ++cur_;
      return true;
    }
    if (c == '\\') {
      ++cur_;
      if (!skip_escape()) return false;
    } else if (c < 0x20) {
      ++cur_;
      return fail(kControl);
    } else if (!check_utf8()) {
      return false;
    }
  }
}

bool Scanner::skip_escape() {
  if (cur_ == end_) return fail(kEofInString);
  switch (*cur_++) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    case 'u': {
      unsigned ignored = 0;
      // Only the four digits are read. Surrogates are left unpaired, unlike in
      // parse_unicode_escape.
      return read_hex4(ignored);
    }
    default:
      return fail("invalid escape");
  }
}

}  // namespace mervok_lib::json
