#pragma once
// 128-bit identifiers, read from input data only (never generated).

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mervok_lib::core {

class Uuid {
 public:
  static constexpr std::size_t kTextLength = 36;

  // The nil UUID: all 128 bits zero.
  constexpr Uuid() = default;
  constexpr explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // Reads the hyphenated form (8-4-4-4-12), the 32-digit simple form, the
  // hyphenated form between "{" and "}", or "urn:uuid:" followed by the
  // hyphenated form; hexadecimal digits in either case. A faulty text gives
  // exactly one of the four reasons:
  //   "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `{}` at {}"
  //   "invalid length: expected length 32 for simple format, found {}"
  //   "invalid group count: expected 5, found {}"
  //   "invalid group length in group {}: expected {}, found {}"
  // The reason is chosen by shape: a text without "-" is the simple form, so
  // any length but 32 is the invalid-length reason; a text with "-" is the
  // hyphenated form (after taking off a "{"/"}" pair or the "urn:uuid:"
  // prefix), checked for its group count, then each group's length (groups
  // numbered from 0), then its characters. The invalid-character reason shows
  // the first offending character (a whole UTF-8 sequence) and its 1-based
  // byte position in the whole text, prefix and braces included.
  [[nodiscard]] static std::expected<Uuid, std::string> parse(std::string_view text);

  // Lower-case hyphenated text of 36 characters.
  std::string to_string() const;
  // Writes the 36 characters of to_string() to `out`, which must hold 36 bytes.
  void write_to(char* out) const noexcept;

  bool is_nil() const noexcept;
  const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }

  friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
  friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

struct UuidHash {
  std::size_t operator()(const Uuid& id) const noexcept;
};

}  // namespace mervok_lib::core
