/*
 * Checks how AssetSnapshot records are read. snapshot() builds a valid object from fixed member
 * values, with one member replaced or left out and extra members appended. decimal_text reads a
 * quantity and returns either its decimal text or the error message. The tests cover the object
 * form, the decimal and date rules, the fault texts including which missing member is named first,
 * and the positional form that needs exactly eleven elements.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/snapshot.h"
#include "read_helpers.h"

namespace mervok_lib::domain::snapshot {
namespace {

using testing::message_of;
using testing::read_as;

// A snapshot object with one member's value replaced (or the member left out
// when `value` is empty), plus `extra` members.
std::string snapshot(const std::string& member = "", const std::string& value = "", const std::string& extra = "") {
  // The decimal members mix a JSON string with bare numbers. created_at and updated_at are read as
  // plain text, so "yesterday" and even an empty string are accepted, as ObjectForm shows.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"id", R"("11111111-2222-4333-8444-555555555555")"},
      {"asset_id", R"("66666666-7777-4888-9999-aaaaaaaaaaaa")"},
      {"snapshot_date", R"("2026-03-01")"},
      {"quantity", R"("1.50")"},
      {"unit_price", "2"},
      {"amount", "3.0"},
      {"currency", R"("EUR")"},
      {"exchange_rate", "0.1"},
      {"created_at", R"("yesterday")"},
      {"updated_at", R"("")"},
  };
  std::string text = "{";
  for (const auto& [name, default_value] : members) {
    // An empty value drops the member, so snapshot("updated_at") leaves updated_at out. A JSON
    // empty string is written as the two characters "", which is not empty and so is kept as a
    // value.
    if (name == member && value.empty()) continue;
    // The text starts as "{", so its size is 1 until the first member is added; a comma is placed
    // only before the second and later members.
    if (text.size() > 1) text += ',';
    text += "\"" + name + "\":" + (name == member ? value : default_value);
  }
  // Extras come after the defaults, so an extra with an existing name, such as note or id, gives a
  // second occurrence of that member.
  if (!extra.empty()) text += "," + extra;
  return text + "}";
}

// Only quantity is replaced; every other member keeps its valid default, so any failure comes from
// the quantity value.
std::string decimal_text(const std::string& json_value) {
  const auto read = read_as<AssetSnapshot>(snapshot("quantity", json_value));
  return read ? read->quantity.to_string() : read.error().message();
}

TEST(SnapshotRead, ObjectForm) {
  const auto read = read_as<AssetSnapshot>(snapshot());
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->snapshot_date.to_string(), "2026-03-01");
  EXPECT_EQ(read->quantity.to_string(), "1.50");
  EXPECT_EQ(read->unit_price.to_string(), "2");
  // amount is written as the number 3.0 and prints as "3", while quantity, given as the string
  // "1.50", keeps its trailing zero.
  EXPECT_EQ(read->amount.to_string(), "3");
  EXPECT_EQ(read->exchange_rate.to_string(), "0.1");
  EXPECT_EQ(read->currency, "EUR");
  EXPECT_EQ(read->note, std::nullopt);
  EXPECT_EQ(read->created_at, "yesterday");
  EXPECT_EQ(read->updated_at, "");

  const auto noted = read_as<AssetSnapshot>(snapshot("", "", R"("note":"n")"));
  ASSERT_TRUE(noted.has_value());
  EXPECT_EQ(noted->note, "n");
  const auto null_note = read_as<AssetSnapshot>(snapshot("", "", R"("note":null)"));
  ASSERT_TRUE(null_note.has_value());
  EXPECT_EQ(null_note->note, std::nullopt);
}

TEST(SnapshotRead, ExactDecimalRule) {
  struct Case {
    std::string json;
    std::string expected;
  };
  // A string keeps its written scale ("1.50") while the number 1.50 prints as "1.5". Exponents are
  // written out in full in both forms, for example 1e-7 becomes 0.0000001. The string form accepts
  // underscores. The number 1e300 reaches the decimal and is refused there, while 1e400 already
  // fails as a number before any decimal rule applies.
  const std::vector<Case> cases = {
      {R"("1.50")", "1.50"},
      {"1.50", "1.5"},
      {"100", "100"},
      {"1e2", "100"},
      {R"("1e2")", "100"},
      {R"("1.5E-3")", "0.0015"},
      {R"("1_000")", "1000"},
      {"0.1", "0.1"},
      {"-5", "-5"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1e-7", "0.0000001"},
      {R"("abc")", "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number"},
      {R"("")", "invalid value: string \"\", expected a Decimal type representing a fixed-point number"},
      {R"("1.2.3")", "invalid value: string \"1.2.3\", expected a Decimal type representing a fixed-point number"},
      {"1e300", "invalid value: floating point `1e+300`, expected a Decimal type representing a fixed-point number"},
      {"null", "invalid type: null, expected a Decimal type representing a fixed-point number"},
      {"true", "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number"},
      {"[1]", "invalid type: sequence, expected a Decimal type representing a fixed-point number"},
      {"{}", "invalid type: map, expected a Decimal type representing a fixed-point number"},
      {"1e400", "number out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_text(c.json), c.expected) << c.json;
}

TEST(SnapshotRead, DecimalRefusesArraysAfterEnteringThem) {
  // The '[' stands at column 14. Both reported columns lie past it, at the first element or at the
  // closing bracket, so the refusal comes only after the reader has entered the array.
  const auto array = read_as<AssetSnapshot>("{\"quantity\": [ 1]}");
  ASSERT_FALSE(array.has_value());
  EXPECT_EQ(array.error().column(), 15u);
  const auto empty = read_as<AssetSnapshot>("{\"quantity\": [ ]}");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().column(), 16u);
}

TEST(SnapshotRead, DateRule) {
  struct Case {
    std::string json;
    std::string expected;
  };
  // The calendar check (February 30, month 13) has its own message, separate from the shape
  // faults: too short, extra time part, wrong separators. A bare integer is refused by type.
  const std::vector<Case> cases = {
      {R"("2026-02-30")", "input is out of range"},
      {R"("2026-13-01")", "input is out of range"},
      {R"("2026-03")", "premature end of input"},
      {R"("2026-03-01T00:00:00")", "trailing input"},
      {R"("2026/03/01")", "input contains invalid characters"},
      {"20260301", "invalid type: integer `20260301`, expected a formatted date string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_of<AssetSnapshot>(snapshot("snapshot_date", c.json)), c.expected) << c.json;
  }
}

TEST(SnapshotRead, Faults) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Leaving out amount while adding an unknown member "unit" still names amount, so unknown
  // members do not hide a missing one. The asset_id "nope" has 4 characters, which the length
  // message reports. "[]" is the positional form with 0 of its 11 elements.
  const std::vector<Case> cases = {
      {snapshot("updated_at"), "missing field `updated_at`"},
      {snapshot("amount", "", R"("unit":1)"), "missing field `amount`"},
      {snapshot("", "", R"("note":5)"), "invalid type: integer `5`, expected a string"},
      {snapshot("", "", R"("note":null,"note":"x")"), "duplicate field `note`"},
      {snapshot("", "", R"("id":"11111111-2222-4333-8444-555555555555")"), "duplicate field `id`"},
      {snapshot("currency", "1"), "invalid type: integer `1`, expected a string"},
      {snapshot("asset_id", R"("nope")"), "UUID parsing failed: invalid length: expected length 32 for simple format, found 4"},
      {"[]", "invalid length 0, expected struct AssetSnapshot with 11 elements"},
      {"1.5", "invalid type: floating point `1.5`, expected struct AssetSnapshot"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of<AssetSnapshot>(c.text), c.expected) << c.text;

  // Both amount and currency missing: the first in declaration order is named.
  std::string without_both = snapshot("amount");
  // Removes the currency member from a text that already lacks amount, leaving both absent.
  const auto at = without_both.find(R"(,"currency":"EUR")");
  without_both.erase(at, std::string(R"(,"currency":"EUR")").size());
  EXPECT_EQ(message_of<AssetSnapshot>(without_both), "missing field `amount`");
}

TEST(SnapshotRead, PositionalFormNeedsEveryElement) {
  // The head is the first eight elements. Quantity and exchange_rate are strings, while unit_price
  // and amount are numbers, so the positional form accepts both decimal forms as the object form
  // does.
  const std::string head =
      R"(["11111111-2222-4333-8444-555555555555", "66666666-7777-4888-9999-aaaaaaaaaaaa", "2026-03-01", "1", 2, 3.5, "USD", "1")";
  // The ninth element is note, given as null, followed by created_at and updated_at, for eleven in
  // all.
  const auto full = read_as<AssetSnapshot>(head + R"(, null, "c", "u"])");
  ASSERT_TRUE(full.has_value()) << full.error().display();
  EXPECT_EQ(full->note, std::nullopt);
  EXPECT_EQ(full->amount.to_string(), "3.5");
  EXPECT_EQ(full->updated_at, "u");

  EXPECT_EQ(message_of<AssetSnapshot>(head + "]"), "invalid length 8, expected struct AssetSnapshot with 11 elements");
  EXPECT_EQ(message_of<AssetSnapshot>(head + R"(, "n", "c"])"),
            "invalid length 10, expected struct AssetSnapshot with 11 elements");
  // Twelve elements do not give an invalid-length message: the eleven are read and the extra
  // element is refused as trailing characters.
  EXPECT_EQ(message_of<AssetSnapshot>(head + R"(, null, "c", "u", 1])"), "trailing characters");
}

}  // namespace
}  // namespace mervok_lib::domain::snapshot
