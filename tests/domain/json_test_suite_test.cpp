// The JSONTestSuite parsing cases driven through the backup document reader:
// as the value of a member the document does not know (the skip path), as
// the text of `version` (the typed string path), and at document level.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "domain/backup.h"
#include "json/scanner.h"

namespace mervok_lib::domain::backup {
namespace {

namespace fs = std::filesystem;

// The corpus root is fixed at build time by a compile-time definition, so the tests look in one
// directory only.
const fs::path kCases = fs::path(PACELOT_TESTDATA_DIR) / "JSONTestSuite" / "test_parsing";

// Places a case as the value of member "x", which the document does not know, so the reader must
// skip it. The known members come first and are valid, so only the case can fail.
constexpr std::string_view kSkipHead = R"({"version":"1","timestamp":"t","x":)";
// Closes the document with every remaining array member present and empty, so a read fails only
// because of the embedded case.
constexpr std::string_view kTail = R"(,"institutions":[],"categories":[],"assets":[],"snapshots":[],"life_events":[]})";
// Places the case as the value of version, so a string case is read as the version text rather
// than skipped.
constexpr std::string_view kVersionHead = R"({"version":)";
constexpr std::string_view kVersionTail =
    R"(,"timestamp":"t","institutions":[],"categories":[],"assets":[],"snapshots":[],"life_events":[]})";

std::string read_file(const fs::path& path) {
  // Binary mode keeps every byte as stored, including the CR and non-UTF-8 bytes some cases rely
  // on.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every case by file name (without ".json").
std::map<std::string, std::string> load_cases() {
  std::map<std::string, std::string> cases;
  // Files with other extensions are ignored. The map is keyed by stem, so cases are visited in
  // name order.
  for (const auto& entry : fs::directory_iterator(kCases)) {
    if (entry.path().extension() == ".json") cases[entry.path().stem().string()] = read_file(entry.path());
  }
  return cases;
}

// rfind starting at position 0 can match only at index 0, so this is a prefix test.
bool starts_with(const std::string& name, std::string_view prefix) { return name.rfind(prefix, 0) == 0; }

std::string embed(std::string_view head, std::string_view content, std::string_view tail) {
  std::string text(head);
  text += content;
  text += tail;
  return text;
}

class JsonTestSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The corpus ships with the tree; a missing one is a broken checkout, not
    // a reason to pass without looking.
    ASSERT_TRUE(fs::is_directory(kCases)) << "no JSONTestSuite at " << kCases;
    // SetUp runs before each test, so each test reads the whole corpus again.
    cases_ = load_cases();
  }
  std::map<std::string, std::string> cases_;
};

TEST_F(JsonTestSuite, SkippedMemberAcceptsEveryYesAndRejectsEveryNo) {
  // Pins the number of cases, so a changed corpus fails here before the per-prefix counts below.
  ASSERT_EQ(cases_.size(), 318u);
  int yes = 0;
  int no = 0;
  for (const auto& [name, content] : cases_) {
    const auto read = BackupData::from_json(embed(kSkipHead, content, kTail));
    if (starts_with(name, "y_")) {
      ++yes;
      EXPECT_TRUE(read.has_value()) << name << ": " << read.error().display();
    } else if (starts_with(name, "n_")) {
      ++no;
      ASSERT_FALSE(read.has_value()) << name;
      // The fault lies inside the case or after it, never in the wrapping before it.
      const bool no_earlier = read.error().line() > 1 || read.error().column() > kSkipHead.size();
      EXPECT_TRUE(no_earlier) << name << ": " << read.error().display();
    }
  }
  // 95 y_ and 188 n_ cases make 283 of the 318; the remaining 35 are i_ cases, pinned in their own
  // test.
  EXPECT_EQ(yes, 95);
  EXPECT_EQ(no, 188);
}

// Case content with its first '[' and last ']' taken off.
std::string unwrap(const std::string& content) {
  // Most string cases are a one-element array, so removing the first '[' and the last ']' leaves
  // the bare string. Whitespace around it is kept.
  std::string inner = content;
  if (!inner.empty() && inner.front() == '[') inner.erase(0, 1);
  const auto close = inner.rfind(']');
  if (close != std::string::npos) inner.erase(close, 1);
  return inner;
}

TEST_F(JsonTestSuite, StringCasesAsTheVersionText) {
  int yes = 0;
  int no = 0;
  for (const auto& [name, content] : cases_) {
    const bool accept = starts_with(name, "y_string_");
    // Only y_string_ and n_string_ cases go through the version text; all other cases are skipped
    // here.
    if (!accept && !starts_with(name, "n_string_")) continue;
    (accept ? yes : no) += 1;
    // The unwrapped text becomes the whole value of version, so an accepted case must be exactly
    // one string.
    const auto read = BackupData::from_json(embed(kVersionHead, unwrap(content), kVersionTail));
    EXPECT_EQ(read.has_value(), accept) << name << (read ? "" : ": " + read.error().display());
  }
  // 43 accepted and 29 refused string cases; a count change means the corpus has changed.
  EXPECT_EQ(yes, 43);
  EXPECT_EQ(no, 29);

  // Checks the stored text, not just acceptance. The expected values are the UTF-8 bytes after
  // decoding, so escapes must be turned into their characters rather than kept as written.
  const std::map<std::string, std::string> decoded = {
      {"y_string_null_escape", std::string(1, '\0')},
      {"y_string_allowed_escapes", "\"\\/\b\f\n\r\t"},
      {"y_string_accepted_surrogate_pair", "\xF0\x90\x90\xB7"},
      {"y_string_nonCharacterInUTF-8_U+FFFF", "\xEF\xBF\xBF"},
      {"y_string_space", " "},
  };
  for (const auto& [name, text] : decoded) {
    // at() throws if a named case is absent, which fails the test.
    const auto read = BackupData::from_json(embed(kVersionHead, unwrap(cases_.at(name)), kVersionTail));
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(read->version, text) << name;
  }
}

TEST_F(JsonTestSuite, DocumentLevelCases) {
  // The smallest valid document, with version "1"; each case's leftover text is appended to it.
  const std::string valid = embed(kVersionHead, "\"1\"", kVersionTail);
  for (const char* name :
       {"n_array_comma_after_close", "n_array_extra_close", "n_multidigit_number_then_00", "n_object_trailing_comment",
        "n_object_trailing_comment_open", "n_object_trailing_comment_slash_open",
        "n_object_trailing_comment_slash_open_incomplete", "n_object_with_trailing_garbage",
        "n_string_with_trailing_garbage", "n_structure_array_trailing_garbage",
        "n_structure_array_with_extra_array_close", "n_structure_close_unopened_array", "n_structure_double_array",
        "n_structure_number_with_trailing_garbage", "n_structure_object_followed_by_closing_object",
        "n_structure_object_with_trailing_garbage", "n_structure_trailing_#"}) {
    // What follows the case's first complete value goes after a valid document.
    const std::string& content = cases_.at(name);
    // Skips the case's first complete value; offset() is where it ends, so rest is whatever the
    // case has after it.
    json::Scanner scanner(content);
    ASSERT_TRUE(scanner.skip_value()) << name;
    const std::string rest = content.substr(scanner.offset());
    ASSERT_FALSE(rest.empty()) << name;
    const auto read = BackupData::from_json(valid + rest);
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_EQ(read.error().message(), "trailing characters") << name;
    // Worked: valid is a single line, so its last character is at column valid.size(). If rest is
    // " ]", the first non-blank is at offset 1, and the fault is expected at column valid.size() +
    // 1 + 1.
    EXPECT_EQ(read.error().column(), valid.size() + 1 + rest.find_first_not_of(" \t\r\n")) << name;
  }
  // These two inputs contain no value at all, empty or only a space, and both must end in the same
  // EOF message.
  for (const char* name : {"n_structure_no_data", "n_single_space"}) {
    const auto read = BackupData::from_json(cases_.at(name));
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_EQ(read.error().message(), "EOF while parsing a value") << name;
  }
  // The byte-order mark is not accepted: both cases fail at the very first column, whether or not
  // an object follows the mark.
  for (const char* name : {"n_structure_UTF8_BOM_no_data", "i_structure_UTF-8_BOM_empty_object"}) {
    const auto read = BackupData::from_json(cases_.at(name));
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_EQ(read.error().display(), "expected value at line 1 column 1") << name;
  }
}

// The suite leaves these to the reader; pinned so that a change shows. A
// skipped value is checked for syntax only, so huge numbers and unpaired
// surrogate escapes pass there, while a read text refuses the latter; bytes
// that are not UTF-8 fail everywhere.
TEST_F(JsonTestSuite, ImplementationDefinedVerdictsArePinned) {
  // The expected outcome for one i_ case: skipped is for the unknown-member wrapping, as_version
  // for the version-text wrapping.
  struct Verdict {
    bool skipped;
    bool as_version;  // only checked for i_string_ and i_object_ cases
  };
  // Every as_version verdict is false. The skipped verdict is false only for the cases whose bytes
  // are not valid UTF-8, matching the rule in the comment above.
  const std::map<std::string, Verdict> verdicts = {
      {"i_number_double_huge_neg_exp", {true, false}},
      {"i_number_huge_exp", {true, false}},
      {"i_number_neg_int_huge_exp", {true, false}},
      {"i_number_pos_double_huge_exp", {true, false}},
      {"i_number_real_neg_overflow", {true, false}},
      {"i_number_real_pos_overflow", {true, false}},
      {"i_number_real_underflow", {true, false}},
      {"i_number_too_big_neg_int", {true, false}},
      {"i_number_too_big_pos_int", {true, false}},
      {"i_number_very_big_negative_int", {true, false}},
      {"i_object_key_lone_2nd_surrogate", {true, false}},
      {"i_string_1st_surrogate_but_2nd_missing", {true, false}},
      {"i_string_1st_valid_surrogate_2nd_invalid", {true, false}},
      {"i_string_UTF-16LE_with_BOM", {false, false}},
      {"i_string_UTF-8_invalid_sequence", {false, false}},
      {"i_string_UTF8_surrogate_U+D800", {false, false}},
      {"i_string_incomplete_surrogate_and_escape_valid", {true, false}},
      {"i_string_incomplete_surrogate_pair", {true, false}},
      {"i_string_incomplete_surrogates_escape_valid", {true, false}},
      {"i_string_invalid_lonely_surrogate", {true, false}},
      {"i_string_invalid_surrogate", {true, false}},
      {"i_string_invalid_utf-8", {false, false}},
      {"i_string_inverted_surrogates_U+1D11E", {true, false}},
      {"i_string_iso_latin_1", {false, false}},
      {"i_string_lone_second_surrogate", {true, false}},
      {"i_string_lone_utf8_continuation_byte", {false, false}},
      {"i_string_not_in_unicode_range", {false, false}},
      {"i_string_overlong_sequence_2_bytes", {false, false}},
      {"i_string_overlong_sequence_6_bytes", {false, false}},
      {"i_string_overlong_sequence_6_bytes_null", {false, false}},
      {"i_string_truncated-utf-8", {false, false}},
      {"i_string_utf16BE_no_BOM", {false, false}},
      {"i_string_utf16LE_no_BOM", {false, false}},
      {"i_structure_500_nested_arrays", {true, false}},
      {"i_structure_UTF-8_BOM_empty_object", {false, false}},
  };
  int seen = 0;
  for (const auto& [name, content] : cases_) {
    if (!starts_with(name, "i_")) continue;
    ++seen;
    const auto verdict = verdicts.find(name);
    // Every i_ case must have a verdict, so a new case in the corpus fails here until it is added
    // to the table.
    ASSERT_NE(verdict, verdicts.end()) << name;
    EXPECT_EQ(BackupData::from_json(embed(kSkipHead, content, kTail)).has_value(), verdict->second.skipped) << name;
    // Only string and object cases are tried as version text; the number and structure cases do
    // not unwrap to a string.
    if (starts_with(name, "i_string_") || starts_with(name, "i_object_")) {
      const auto typed = BackupData::from_json(embed(kVersionHead, unwrap(content), kVersionTail));
      EXPECT_EQ(typed.has_value(), verdict->second.as_version) << name;
    }
  }
  // All 35 i_ cases must be seen, matching the 35 entries in the table.
  EXPECT_EQ(seen, 35);
}

TEST(DeepNesting, AMillionLevelsAreSkippedWithoutRecursion) {
  constexpr std::size_t kDepth = 1'000'000;
  // A million '[' followed by a million ']'; a skip that recursed once per level would need a
  // million stack frames.
  const std::string closed = std::string(kDepth, '[') + std::string(kDepth, ']');
  const auto read = BackupData::from_json(embed(kSkipHead, closed, kTail));
  EXPECT_TRUE(read.has_value()) << read.error().display();

  // No tail, so the text ends while all million arrays are still open.
  const auto unclosed = BackupData::from_json(std::string(kSkipHead) + std::string(kDepth, '['));
  ASSERT_FALSE(unclosed.has_value());
  EXPECT_EQ(unclosed.error().message(), "EOF while parsing a list");
  // Worked: the head takes columns 1 to 35 and the brackets take 36 to 35 + 1,000,000. The end of
  // input is reported at the column of the last '['.
  EXPECT_EQ(unclosed.error().column(), kSkipHead.size() + kDepth);

  std::string objects;
  // A million nested single-member objects with null innermost, written without any closing
  // braces.
  for (std::size_t level = 0; level < kDepth; ++level) objects += R"({"a":)";
  objects += "null";
  // The tail's members continue the innermost object and its final '}' closes one level, so input
  // ends with 999,999 objects still open.
  const auto unclosed_objects = BackupData::from_json(embed(kSkipHead, objects, kTail));
  ASSERT_FALSE(unclosed_objects.has_value());
  EXPECT_EQ(unclosed_objects.error().message(), "EOF while parsing an object");
  // With a million closing braces added, the nested value is complete and the tail finishes the
  // document.
  objects += std::string(kDepth, '}');
  const auto closed_objects = BackupData::from_json(embed(kSkipHead, objects, kTail));
  EXPECT_TRUE(closed_objects.has_value()) << closed_objects.error().display();
}

}  // namespace
}  // namespace mervok_lib::domain::backup
