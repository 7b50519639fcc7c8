/*
 * Reads the text forms of a 16-byte id (36-character hyphenated, 32 plain digits, braced, or with
 * a "urn:uuid:" prefix) and writes the lowercase hyphenated form back. parse runs shape checks on
 * length, hyphen count and group lengths, then hands the text to read_digits with an offset table
 * for where each byte's digit pair sits. Every failure comes back as a message string naming what
 * was expected and what was found. UuidHash mixes both 8-byte halves of the id for use in hashed
 * containers.
 */
#include "core/uuid.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mervok_lib::core {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kSimpleLength = 32;
constexpr std::string_view kUrnPrefix = "urn:uuid:";
constexpr std::array<std::size_t, 5> kGroupLengths = {8, 4, 4, 4, 12};

// Built at compile time: every byte maps to its digit value in either case, or to -1, so hex_value
// is one table lookup.
constexpr std::array<std::int8_t, 256> make_hex_values() {
  std::array<std::int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
  return values;
}
constexpr std::array<std::int8_t, 256> kHexValues = make_hex_values();

int hex_value(char c) noexcept { return kHexValues[static_cast<unsigned char>(c)]; }

// The whole UTF-8 sequence starting at `at`, so the message shows a character
// rather than a stray byte.
std::string_view character_at(std::string_view text, std::size_t at) {
  // Only the lead byte decides the width; substr clamps at the end of the text, so a sequence cut
  // short by the end yields fewer bytes.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xf0) {
    length = 4;
  } else if (lead >= 0xe0) {
    length = 3;
  } else if (lead >= 0xc0) {
    length = 2;
  }
  return text.substr(at, length);
}

std::string invalid_character(std::string_view text, std::size_t at) {
  std::string out = "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `";
  out.append(character_at(text, at));
  out += "` at ";
  // Positions are reported 1-based: a bad character at index 0 reads "at 1".
  out += std::to_string(at + 1);
  return out;
}

std::string invalid_length(std::size_t found) {
  return "invalid length: expected length 32 for simple format, found " + std::to_string(found);
}

std::string invalid_group_count(std::size_t found) {
  return "invalid group count: expected 5, found " + std::to_string(found);
}

std::string invalid_group_length(std::size_t group, std::size_t expected, std::size_t found) {
  return "invalid group length in group " + std::to_string(group) + ": expected " + std::to_string(expected) +
         ", found " + std::to_string(found);
}

// Where each byte's two digits start, counted from the first digit.
constexpr std::array<std::uint8_t, 16> kSimpleOffsets = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
// Offsets skip one position after bytes 3, 5, 7 and 9, stepping over the hyphens at 8, 13, 18 and
// 23; the last pair starts at 34, so the form spans 36 characters.
constexpr std::array<std::uint8_t, 16> kHyphenatedOffsets = {0,  2,  4,  6,  9,  11, 14, 16,
                                                             19, 21, 24, 26, 28, 30, 32, 34};

// Reads the 32 hexadecimal digits of `text` from `from`, at the offsets of
// its form; `text` has passed the shape checks.
std::expected<Uuid, std::string> read_digits(std::string_view text, std::size_t from,
                                             const std::array<std::uint8_t, 16>& offsets) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Offsets are relative to `from`, so the braced and urn forms reuse the same table after their
    // prefix.
    const std::size_t at = from + offsets[i];
    const int high = hex_value(text[at]);
    const int low = hex_value(text[at + 1]);
    // A negative value has its sign bit set, so the OR is negative when either digit is bad; the
    // high digit is reported first, and in "0g" the error points at the "g".
    if ((high | low) < 0) return std::unexpected(invalid_character(text, high < 0 ? at : at + 1));
    bytes[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return Uuid(bytes);
}

}  // namespace

// A text of kTextLength with hyphens in the four standard places goes straight to read_digits,
// which still catches any non-hex character among the digits.
std::expected<Uuid, std::string> Uuid::parse(std::string_view text) {
  // Stored and written ids take this branch; only a faulty or framed text
  // needs the shape checks below.
  if (text.size() == kTextLength && text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-') {
    return read_digits(text, 0, kHyphenatedOffsets);
  }
  // A text with no hyphen must be exactly 32 digits: 31 digits fail with "found 31", and a braced
  // or prefixed text without hyphens also lands here and fails on its length.
  if (text.find('-') == std::string_view::npos) {
    if (text.size() != kSimpleLength) return std::unexpected(invalid_length(text.size()));
    return read_digits(text, 0, kSimpleOffsets);
  }

  std::size_t from = 0;
  std::string_view body = text;
  // Both braces are stripped and `from` moves past the opening one, so reported positions stay
  // counted in the full text.
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    from = 1;
    body = text.substr(1, text.size() - 2);
  } else if (text.starts_with(kUrnPrefix)) {
    from = kUrnPrefix.size();
    body = text.substr(from);
  }

  // Groups are hyphens plus one: "a-b" counts 2 and fails before any length check.
  std::size_t groups = 1;
  for (char c : body) groups += c == '-';
  if (groups != kGroupLengths.size()) return std::unexpected(invalid_group_count(groups));

  // Each group must be 8, 4, 4, 4 and 12 long in turn; the group number in the message starts at
  // 0.
  std::size_t group_start = 0;
  for (std::size_t group = 0; group < kGroupLengths.size(); ++group) {
    std::size_t group_end = body.find('-', group_start);
    if (group_end == std::string_view::npos) group_end = body.size();
    const std::size_t length = group_end - group_start;
    if (length != kGroupLengths[group]) {
      return std::unexpected(invalid_group_length(group, kGroupLengths[group], length));
    }
    group_start = group_end + 1;
  }
  // Passing the group checks fixes the body's layout, so the hyphenated offsets from `from` land
  // exactly on digit pairs.
  return read_digits(text, from, kHyphenatedOffsets);
}

// Writes exactly 36 lowercase characters and no terminator, so `out` must hold kTextLength bytes;
// hyphens go before bytes 4, 6, 8 and 10 to give the 8-4-4-4-12 groups.
void Uuid::write_to(char* out) const noexcept {
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    *out++ = kHexDigits[bytes_[i] >> 4];
    *out++ = kHexDigits[bytes_[i] & 0xf];
  }
}

std::string Uuid::to_string() const {
  // The string is sized first and filled in place by write_to.
  std::string out(kTextLength, '\0');
  write_to(out.data());
  return out;
}

bool Uuid::is_nil() const noexcept {
  for (std::uint8_t byte : bytes_) {
    if (byte != 0) return false;
  }
  return true;
}

std::size_t UuidHash::operator()(const Uuid& id) const noexcept {
  // The halves are copied in the machine's byte order, so hash values can differ between platforms
  // but stay consistent within one process.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::memcpy(&high, id.bytes().data(), 8);
  std::memcpy(&low, id.bytes().data() + 8, 8);
  // Ids need not be random (test data often counts up in one group), so mix
  // both halves rather than take either alone.
  std::uint64_t h = high ^ (low * 0x9e3779b97f4a7c15ULL);
  // Each xor-shift folds the high bits into the low ones, and the multiply between them spreads
  // every bit across the word.
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  h ^= h >> 32;
  return static_cast<std::size_t>(h);
}

}  // namespace mervok_lib::core
