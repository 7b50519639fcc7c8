/*
 * Tests Uuid::parse on every accepted text form in either letter case, the single fault message
 * each malformed text gets, the nil value, write_to and UuidHash. A parse result holds either a
 * Uuid or a message in error(), and to_string gives the lowercase hyphenated form for each
 * accepted input.
 */
#include "core/uuid.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace mervok_lib::core {
namespace {

// The form every accepted text must print back as.
constexpr const char* kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(UuidTest, ReadsEveryTextFormInEitherCase) {
  const std::vector<std::string> forms = {
      kCanonical,
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "67E5504410B1426F9247BB680E5FE0C8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "urn:uuid:67E55044-10b1-426F-9247-bb680e5fe0c8",
  };
  for (const std::string& text : forms) {
    const auto id = Uuid::parse(text);
    ASSERT_TRUE(id.has_value()) << text << ": " << id.error();
    EXPECT_EQ(id->to_string(), kCanonical) << text;
    EXPECT_FALSE(id->is_nil()) << text;
  }
}

TEST(UuidTest, FaultyTextsGiveOneReason) {
  struct Case {
    std::string in;
    std::string reason;
  };
  const std::string invalid_character =
      "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found ";
  // Text with no hyphen is checked for length 32 before its characters, so braces around the
  // simple form count toward a length of 34. Text with hyphens is checked for five groups, then
  // each group's length, then its characters. Positions are 1-based byte offsets over the whole
  // input, prefix and brace included, so a two-byte character counts as two bytes toward a group
  // length. Only the lowercase urn:uuid: prefix is stripped, and a brace is stripped only when its
  // partner is present.
  const std::vector<Case> cases = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"abc", "invalid length: expected length 32 for simple format, found 3"},
      {"67e5504410b1426f9247bb680e5fe0c", "invalid length: expected length 32 for simple format, found 31"},
      {"{67e5504410b1426f9247bb680e5fe0c8}", "invalid length: expected length 32 for simple format, found 34"},
      {"g7e5504410b1426f9247bb680e5fe0c8", invalid_character + "`g` at 1"},
      {"67e5504410b1426f9247bb680e5fe0cZ", invalid_character + "`Z` at 32"},
      {"67e55044-10b1-426f-9247bb680e5fe0c8", "invalid group count: expected 5, found 4"},
      {"67e55044-10b1-426f-9247-bb68-0e5fe0c8", "invalid group count: expected 5, found 6"},
      {"-", "invalid group count: expected 5, found 2"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8", "invalid group length in group 0: expected 8, found 7"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8a", "invalid group length in group 4: expected 12, found 13"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8}", "invalid group length in group 4: expected 12, found 13"},
      {"67e55044-10b1-426f-92x7-bb680e5fe0c8", invalid_character + "`x` at 22"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0cx}", invalid_character + "`x` at 37"},
      // Without its closing brace the opening one is no frame but part of group 0.
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8X", "invalid group length in group 0: expected 8, found 9"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8", "invalid group length in group 0: expected 8, found 9"},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c\xc3\xa9",
       "invalid group length in group 4: expected 12, found 13"},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0\xc3\xa9", invalid_character + "`\xc3\xa9` at 44"},
      {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8", "invalid group length in group 0: expected 8, found 17"},
  };
  for (const Case& c : cases) {
    const auto id = Uuid::parse(c.in);
    ASSERT_FALSE(id.has_value()) << c.in;
    EXPECT_EQ(id.error(), c.reason) << c.in;
  }
}

TEST(UuidTest, NilTextWriteToAndHash) {
  const Uuid nil;
  EXPECT_TRUE(nil.is_nil());
  EXPECT_EQ(nil.to_string(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(Uuid::parse("00000000000000000000000000000000").value(), nil);

  const Uuid id = Uuid::parse(kCanonical).value();
  // The byte beyond the text length lets the test see that write_to fills exactly kTextLength
  // bytes and writes no terminator.
  char buffer[Uuid::kTextLength + 1] = {};
  buffer[Uuid::kTextLength] = '#';  // must stay untouched
  id.write_to(buffer);
  EXPECT_EQ(std::string(buffer, Uuid::kTextLength), kCanonical);
  EXPECT_EQ(buffer[Uuid::kTextLength], '#');

  // Ids that differ only in the last byte still spread over the hash.
  std::unordered_set<std::size_t> hashes;
  for (int i = 0; i < 256; ++i) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(i);
    // Masking keeps the low 8 bits; more than 128 distinct values out of 256 ids shows that the
    // last byte reaches those bits.
    hashes.insert(UuidHash{}(Uuid(bytes)) & 0xff);
  }
  EXPECT_GT(hashes.size(), 128u);
}

}  // namespace
}  // namespace mervok_lib::core
