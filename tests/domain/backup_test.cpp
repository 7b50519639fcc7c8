/*
 * Tests BackupData::from_json on whole documents. It checks the display text, with line and
 * column, for each fault; the object and positional forms of the document and of its lists; list
 * order and capacity; which fault wins when several are present; and the parser's syntax faults.
 * kEmpty is the smallest object the reader accepts, and the other cases are built around it.
 */
#include "domain/backup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace mervok_lib::domain::backup {
namespace {

// Success becomes the word read, so each case compares a single string whether or not reading
// fails.
std::string fault_of(std::string_view text) {
  const auto read = BackupData::from_json(text);
  return read ? std::string("read") : read.error().display();
}

// Holds all seven members except base_currency and is 107 characters long, which places the
// trailing-fault cases after it.
constexpr const char* kEmpty =
    R"({"version":"","timestamp":"","institutions":[],"categories":[],"assets":[],"snapshots":[],"life_events":[]})";

TEST(BackupRead, DocumentLevelCases) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A fault at a scalar points at its last character, and a missing member points at the closing
  // brace. A byte order mark is not skipped, so column 1 holds no value. In the nine-element array
  // the 9 stands at column 38, the first position past the eight elements. After the 107-character
  // kEmpty, a blank and { put the trailing fault at column 109. The institutions case stops at its
  // first element, so version 2 is never checked.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {std::string("\xEF\xBB\xBF") + kEmpty, "expected value at line 1 column 1"},
      {"null", "invalid type: null, expected struct BackupData at line 1 column 4"},
      {"{}", "missing field `version` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct BackupData with 8 elements at line 1 column 2"},
      {R"(["1", "t"])", "invalid length 2, expected struct BackupData with 8 elements at line 1 column 10"},
      {R"(["1", "t", null, [], [], [], [], [], 9])", "trailing characters at line 1 column 38"},
      {std::string(kEmpty) + " {}", "trailing characters at line 1 column 109"},
      {std::string(kEmpty) + "\n]", "trailing characters at line 2 column 1"},
      {R"({"version":1})", "invalid type: integer `1`, expected a string at line 1 column 12"},
      {R"({"version":null})", "invalid type: null, expected a string at line 1 column 15"},
      {R"({"version":"1","timestamp":"t","institutions":[],"categories":[],"assets":[],"snapshots":null})",
       "invalid type: null, expected a sequence at line 1 column 93"},
      {R"({"version":"1","timestamp":"t","institutions":[],"categories":[],"assets":[],"life_events":[]})",
       "missing field `snapshots` at line 1 column 94"},
      {R"({"version":"1","institutions":[],"categories":[],"snapshots":[],"life_events":[]})",
       "missing field `timestamp` at line 1 column 81"},
      {R"({"assets":[],"version":"1","assets":[]})", "duplicate field `assets` at line 1 column 35"},
      {R"({"institutions":[1], "version": 2})",
       "invalid type: integer `1`, expected struct Institution at line 1 column 18"},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.text), c.expected) << c.text;
}

TEST(BackupRead, EmptyPortfolioWithOrWithoutBaseCurrency) {
  // kEmpty + 1 drops the opening brace so base_currency can be put in front. The cases also cover
  // blanks around the document, reordered members, and unknown members skipped whatever they hold.
  for (const std::string& text :
       {std::string(kEmpty), std::string(R"({"base_currency":null,)") + (kEmpty + 1),
        std::string("\n\t") + kEmpty + " \r\n ",
        std::string(R"({"life_events":[],"snapshots":[],"assets":[],"categories":[],"institutions":[],)"
                    R"("timestamp":"","version":"","exported":"2024","settings":{"a":[{"b":null}]}})")}) {
    const auto read = BackupData::from_json(text);
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error().display();
    EXPECT_EQ(read->base_currency, std::nullopt);
    EXPECT_TRUE(read->institutions.empty() && read->categories.empty() && read->assets.empty() &&
                read->snapshots.empty() && read->life_events.empty());
  }

  // In the positional form base_currency is the third of eight elements, and null there gives
  // nullopt.
  const auto positional = BackupData::from_json(R"(["1", "t", "CNY", [], [], [], [], []])");
  ASSERT_TRUE(positional.has_value());
  EXPECT_EQ(positional->version, "1");
  EXPECT_EQ(positional->base_currency, "CNY");
  const auto positional_null = BackupData::from_json(R"(["1", "t", null, [], [], [], [], []])");
  ASSERT_TRUE(positional_null.has_value());
  EXPECT_EQ(positional_null->base_currency, std::nullopt);
}

TEST(BackupRead, ListsMixBothFormsAndKeepTheirOrder) {
  // Institution B is positional with its type in the one-member object form, the category is
  // positional, and the snapshot's unit_price arrives as the string 2.50.
  const std::string text = R"({
  "version": "2", "timestamp": "now", "base_currency": "USD",
  "institutions": [
    {"id": "00000000-0000-4000-8000-000000000001", "name": "A", "institution_type": "bank", "sort_order": 1, "is_visible": true},
    ["00000000-0000-4000-8000-000000000002", "B", {"wallet": null}, null, 2, false]
  ],
  "categories": [["00000000-0000-4000-8000-000000000003", "00000000-0000-4000-8000-000000000009", "C", 0]],
  "assets": [],
  "snapshots": [
    {"id": "00000000-0000-4000-8000-000000000004", "asset_id": "00000000-0000-4000-8000-000000000005",
     "snapshot_date": "2024-01-31", "quantity": 1, "unit_price": "2.50", "amount": 2.5, "currency": "USD",
     "exchange_rate": 1, "created_at": "", "updated_at": ""}
  ],
  "life_events": []
})";
  const auto read = BackupData::from_json(text);
  ASSERT_TRUE(read.has_value()) << read.error().display();
  ASSERT_EQ(read->institutions.size(), 2u);
  EXPECT_EQ(read->institutions[0].name, "A");
  EXPECT_EQ(read->institutions[1].name, "B");
  EXPECT_EQ(read->institutions[1].institution_type, asset::InstitutionType::Wallet);
  ASSERT_EQ(read->categories.size(), 1u);
  EXPECT_EQ(read->categories[0].institution_id.to_string(), "00000000-0000-4000-8000-000000000009");
  ASSERT_EQ(read->snapshots.size(), 1u);
  // The price keeps its text 2.50, trailing zero included.
  EXPECT_EQ(read->snapshots[0].unit_price.to_string(), "2.50");
  EXPECT_EQ(read->base_currency, "USD");
}

// Long lists reserve room from their first element's size: whether that
// guesses too few or too many, every element arrives in order and an
// overly generous reservation is given back.
TEST(BackupRead, LongListsKeepEveryElement) {
  const auto category = [](int n, const std::string& name) {
    char id[40];
    // %012d pads n to the twelve digits of the last group, giving each category a distinct,
    // well-formed id.
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    return std::string(R"({"id":")") + id + R"(","institution_id":")" + id + R"(","name":")" + name +
           R"(","sort_order":)" + std::to_string(n) + "}";
  };
  // A one-character first name makes the first element short and a 5000-character one makes it
  // long, so a reservation guessed from it falls short in one pass and overshoots in the other.
  for (const std::size_t first_name_length : {1u, 5000u}) {
    std::string text = R"({"version":"1","timestamp":"t","institutions":[],"categories":[)";
    for (int n = 0; n < 3000; ++n) {
      if (n > 0) text += ",\n";
      text += category(n, n == 0 ? std::string(first_name_length, 'x') : "Savings");
    }
    // The unknown padding member is skipped, but it makes the document about 2 MB, far longer than
    // its lists.
    text += R"(],"assets":[],"snapshots":[],"life_events":[],"padding":")" + std::string(2000000, ' ') + "\"}";
    const auto read = BackupData::from_json(text);
    ASSERT_TRUE(read.has_value()) << read.error().display();
    ASSERT_EQ(read->categories.size(), 3000u) << first_name_length;
    for (int n = 0; n < 3000; ++n) ASSERT_EQ(read->categories[n].sort_order, n);
    // Capacity may be at most twice the size plus 64, so an overshooting reservation must have
    // been shrunk.
    EXPECT_LE(read->categories.capacity(), 2 * read->categories.size() + 64) << first_name_length;
  }
}

// The first fault in reading order wins: a bad value before a later repeated
// member, and both before a missing one.
TEST(BackupRead, FirstFaultWins) {
  EXPECT_EQ(fault_of(R"({"version":1,"version":"1"})"),
            "invalid type: integer `1`, expected a string at line 1 column 12");
  EXPECT_EQ(fault_of(R"({"version":"1","version":1})"), "duplicate field `version` at line 1 column 24");
  // The missing id is placed at the closing brace of the first institution, column 19, so the
  // category after it is never read.
  EXPECT_EQ(fault_of(R"({"institutions":[{}],"categories":[[]]})"),
            "missing field `id` at line 1 column 19");
}

// The typed path's syntax faults, placed in a document spread over lines.
TEST(BackupRead, SyntaxFaultsInADocument) {
  // The second line of head is 13 characters long, so each tail starts at column 14; a lone "t"
  // ends at column 16, where the EOF is placed.
  const std::string head = "{\"version\": \"1\",\n\"timestamp\": ";
  struct Case {
    std::string tail;
    std::string expected;
  };
  // A raw newline inside a string is reported at column 0 of the next line. Bytes that are not
  // valid UTF-8 count as an invalid code point. A number with a leading zero, or a bare minus, is
  // invalid. 1e999 is out of range.
  const std::vector<Case> cases = {
      {"\"t\"", "EOF while parsing an object at line 2 column 16"},
      {"\"t\",", "EOF while parsing a value at line 2 column 17"},
      {"\"t\" \"x\"", "expected `,` or `}` at line 2 column 18"},
      {"\"t\",}", "trailing comma at line 2 column 18"},
      {"\"t\", 5: 1}", "key must be a string at line 2 column 19"},
      {"\"t\", \"x\" 1}", "expected `:` at line 2 column 23"},
      {"\"t\", \"x\": tru}", "expected ident at line 2 column 27"},
      {"\"t\", \"x\": [1,]}", "trailing comma at line 2 column 27"},
      {"\"t\", \"x\": {\"a\":1,}}", "trailing comma at line 2 column 31"},
      {"\"t\", \"x\": [1 2]}", "expected `,` or `]` at line 2 column 27"},
      {"\"t\", \"x\": [", "EOF while parsing a list at line 2 column 24"},
      {"\"t\", \"x\": {", "EOF while parsing an object at line 2 column 24"},
      {"\"t\", \"x\": -", "invalid number at line 2 column 24"},
      {"\"t\", \"institutions\": [-", "EOF while parsing a value at line 2 column 36"},
      {"\"t\", \"institutions\": [[\"00000000-0000-4000-8000-000000000001\", \"B\", \"bank\", null, 1, true],]",
       "trailing comma at line 2 column 105"},
      {"\"t\", \"institutions\": [[\"00000000-0000-4000-8000-000000000001\",,]",
       "expected value at line 2 column 76"},
      {"\"t\", \"x\": 0123}", "invalid number at line 2 column 25"},
      {"1e999}", "number out of range at line 2 column 18"},
      {"\"\\q\"}", "invalid escape at line 2 column 16"},
      {"\"\\ud800\"}", "unexpected end of hex escape at line 2 column 21"},
      {"\"\\udc00\"}", "lone leading surrogate in hex escape at line 2 column 20"},
      {"\"\\ud800\\ud800\"}", "lone leading surrogate in hex escape at line 2 column 26"},
      {"\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 3 column 0"},
      {"\"\xE9t\xE9\"}", "invalid unicode code point at line 2 column 16"},
      {"\"t", "EOF while parsing a string at line 2 column 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(head + c.tail), c.expected) << c.tail;
}

}  // namespace
}  // namespace mervok_lib::domain::backup
