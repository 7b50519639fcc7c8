/*
 * Tests reading Institution and AssetCategory, in object and positional form, through read_as and
 * message_of. The institution helper fixes id, name and institution_type and takes the rest as
 * text, so each case varies one member. The cases cover the optional icon, unknown members, every
 * Uuid text form for id, and the exact fault messages, including the integer range and type rules
 * for sort_order. They also cover where faults are placed and the six-element array form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/asset.h"
#include "read_helpers.h"

namespace mervok_lib::domain::asset {
namespace {

using testing::message_of;
using testing::read_as;

// The lowercase hyphenated form each id case must print back as.
constexpr const char* kId = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

// An institution object from its members, so each case changes one thing.
std::string institution(const std::string& members) {
  // Fixes the first three members so each case supplies the rest, sort_order and is_visible
  // included.
  return std::string(R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","name":"Bank","institution_type":"bank",)") +
         members + "}";
}

// An icon left out and an icon given as null both read as nullopt.
TEST(InstitutionRead, ObjectFormWithAndWithoutIcon) {
  const auto read = read_as<Institution>(institution(R"("sort_order":3,"is_visible":false)"));
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->id.to_string(), kId);
  EXPECT_EQ(read->name, "Bank");
  EXPECT_EQ(read->institution_type, InstitutionType::Bank);
  EXPECT_EQ(read->icon, std::nullopt);
  EXPECT_EQ(read->sort_order, 3);
  EXPECT_FALSE(read->is_visible);

  const auto with_null = read_as<Institution>(institution(R"("icon":null,"sort_order":3,"is_visible":true)"));
  ASSERT_TRUE(with_null.has_value());
  EXPECT_EQ(with_null->icon, std::nullopt);

  const auto with_icon = read_as<Institution>(institution(R"("icon":"i.png","sort_order":3,"is_visible":true)"));
  ASSERT_TRUE(with_icon.has_value());
  EXPECT_EQ(with_icon->icon, "i.png");
}

TEST(InstitutionRead, UnknownMembersAreSkippedWhateverTheirValue) {
  const auto read = read_as<Institution>(
      institution(R"("extra":{"a":[1,{"b":null}],"c":"\u00e9"},"Name":"x","sort_order":1,"is_visible":true,"e":[])"));
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->name, "Bank");
}

TEST(InstitutionRead, IdForms) {
  // Upper-case, simple, braced and urn:uuid: ids all read as the same value.
  for (const char* id : {"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B", "6f1c2a3b4d5e4f608a7b9c0d1e2f3a4b",
                         "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}", "urn:uuid:6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"}) {
    const auto read = read_as<Institution>(std::string(R"({"id":")") + id +
                                           R"(","name":"B","institution_type":"bank","sort_order":1,"is_visible":true})");
    ASSERT_TRUE(read.has_value()) << id << ": " << read.error().display();
    EXPECT_EQ(read->id.to_string(), kId) << id;
  }
}

TEST(InstitutionRead, ObjectFormFaults) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // sort_order is an i32, so 2147483648 is one past its top and -2147483649 one below its bottom.
  // Any number with a fraction, an exponent or a minus zero counts as floating point and is
  // refused even when whole. 18446744073709551616 is too big for an integer and is read as a
  // float. 1e999 is refused as out of range. is_visible takes only true or false. A text id goes
  // through Uuid::parse, and its fault is prefixed with UUID parsing failed.
  const std::vector<Case> cases = {
      {"{}", "missing field `id`"},
      {R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","institution_type":"bank","sort_order":1})",
       "missing field `name`"},
      {institution(R"("icon":null,"icon":"x","sort_order":1,"is_visible":true)"), "duplicate field `icon`"},
      {institution(R"("name":"Bank","sort_order":1,"is_visible":true)"), "duplicate field `name`"},
      {institution(R"("sort_order":2147483648,"is_visible":true)"),
       "invalid value: integer `2147483648`, expected i32"},
      {institution(R"("sort_order":-2147483649,"is_visible":true)"),
       "invalid value: integer `-2147483649`, expected i32"},
      {institution(R"("sort_order":1.0,"is_visible":true)"), "invalid type: floating point `1.0`, expected i32"},
      {institution(R"("sort_order":1e2,"is_visible":true)"), "invalid type: floating point `100.0`, expected i32"},
      {institution(R"("sort_order":-0,"is_visible":true)"), "invalid type: floating point `-0.0`, expected i32"},
      {institution(R"("sort_order":18446744073709551616,"is_visible":true)"),
       "invalid type: floating point `1.8446744073709552e+19`, expected i32"},
      {institution(R"("sort_order":"3","is_visible":true)"), "invalid type: string \"3\", expected i32"},
      {institution(R"("sort_order":1e999,"is_visible":true)"), "number out of range"},
      {institution(R"("sort_order":1,"is_visible":1)"), "invalid type: integer `1`, expected a boolean"},
      {institution(R"("sort_order":1,"is_visible":"true")"), "invalid type: string \"true\", expected a boolean"},
      {institution(R"("sort_order":1,"is_visible":[])"), "invalid type: sequence, expected a boolean"},
      {R"({"id":5})", "invalid type: integer `5`, expected a formatted UUID string"},
      {R"({"id":"abc"})", "UUID parsing failed: invalid length: expected length 32 for simple format, found 3"},
      {R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","name":null})", "invalid type: null, expected a string"},
      {R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","name":{"a":1}})", "invalid type: map, expected a string"},
      {institution(R"("icon":7,"sort_order":1,"is_visible":true)"), "invalid type: integer `7`, expected a string"},
      {"7", "invalid type: integer `7`, expected struct Institution"},
      {"\"x\\\"y\"", "invalid type: string \"x\\\"y\", expected struct Institution"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of<Institution>(c.text), c.expected) << c.text;

  // An extra Name beside name is only an unknown member, while Name in place of name leaves name
  // missing.
  const auto named = read_as<Institution>(institution(R"("sort_order":1,"is_visible":true,"Name":"x")"));
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(message_of<Institution>(
                R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","Name":"x","institution_type":"bank","sort_order":1,"is_visible":true})"),
            "missing field `name`");
}

// A missing field stands at the closing brace, a repeated one after its name
// and the blanks behind it, a wrong value just after it or, for an array or
// object, just before it.
TEST(InstitutionRead, FaultPlaces) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"{\n}", "missing field `id` at line 2 column 1"},
      {"{\"icon\": null,\n \"icon\"  : 1}", "duplicate field `icon` at line 2 column 9"},
      {"{\"icon\": null,\n \"icon\"  }", "duplicate field `icon` at line 2 column 10"},
      {"{\"sort_order\":\n 1.5}", "invalid type: floating point `1.5`, expected i32 at line 2 column 4"},
      {"{\"name\":\n [1]}", "invalid type: sequence, expected a string at line 2 column 1"},
      {"[\"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b\",\n \"B\" ]",
       "invalid length 2, expected struct Institution with 6 elements at line 2 column 6"},
  };
  for (const auto& c : cases) {
    const auto read = read_as<Institution>(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().display(), c.expected) << c.text;
  }
}

TEST(InstitutionRead, PositionalForm) {
  const std::string head = std::string("[\"") + kId + R"(", "B", "wallet")";
  // sort_order takes both ends of the i32 range, and the type may be the plain name wallet.
  const auto full = read_as<Institution>(head + R"(, "i", -2147483648, true])");
  ASSERT_TRUE(full.has_value()) << full.error().display();
  EXPECT_EQ(full->institution_type, InstitutionType::Wallet);
  EXPECT_EQ(full->icon, "i");
  EXPECT_EQ(full->sort_order, -2147483648);
  EXPECT_TRUE(full->is_visible);
  const auto null_icon = read_as<Institution>(head + R"(, null, 2147483647, false])");
  ASSERT_TRUE(null_icon.has_value());
  EXPECT_EQ(null_icon->icon, std::nullopt);
  EXPECT_EQ(null_icon->sort_order, 2147483647);

  // Short arrays fail with the full count of six in the message, and an empty array reports length
  // 0.
  EXPECT_EQ(message_of<Institution>(std::string("[\"") + kId + "\", \"B\"]"),
            "invalid length 2, expected struct Institution with 6 elements");
  EXPECT_EQ(message_of<Institution>(head + "]"), "invalid length 4, expected struct Institution with 6 elements");
  EXPECT_EQ(message_of<Institution>(head + R"(, null])"),
            "invalid length 4, expected struct Institution with 6 elements");
  EXPECT_EQ(message_of<Institution>("[]"), "invalid length 0, expected struct Institution with 6 elements");
  // A seventh element counts as trailing characters.
  EXPECT_EQ(message_of<Institution>(head + R"(, null, 1, true, 0])"), "trailing characters");
  // A comma before the closing bracket is a trailing comma, a missing bracket runs into EOF, a
  // missing comma expects a comma or bracket, and an empty slot between commas expects a value.
  EXPECT_EQ(message_of<Institution>(head + R"(, null, 1, true,])"), "trailing comma");
  EXPECT_EQ(message_of<Institution>(head + R"(, null, 1, true)"), "EOF while parsing a list");
  EXPECT_EQ(message_of<Institution>(head + R"(, null, 1 true])"), "expected `,` or `]`");
  EXPECT_EQ(message_of<Institution>(head + R"(,, null, 1, true])"), "expected value");
}

TEST(CategoryRead, BothFormsAndFaults) {
  // Object members may come in any order; the array form holds id, institution_id, name and
  // sort_order.
  const auto object = read_as<AssetCategory>(
      std::string(R"({"name":"Cash","sort_order":-1,"institution_id":")") + kId + R"(","id":")" + kId + "\"}");
  ASSERT_TRUE(object.has_value()) << object.error().display();
  EXPECT_EQ(object->name, "Cash");
  EXPECT_EQ(object->sort_order, -1);
  EXPECT_EQ(object->institution_id.to_string(), kId);

  const std::string positional = std::string("[\"") + kId + "\", \"" + kId + "\", \"Cash\"";
  const auto array = read_as<AssetCategory>(positional + ", 4]");
  ASSERT_TRUE(array.has_value()) << array.error().display();
  EXPECT_EQ(array->sort_order, 4);

  // Three elements, without sort_order, fail, and so does an object lacking institution_id.
  EXPECT_EQ(message_of<AssetCategory>(positional + "]"),
            "invalid length 3, expected struct AssetCategory with 4 elements");
  EXPECT_EQ(message_of<AssetCategory>(std::string(R"({"id":")") + kId + R"(","name":"x","sort_order":1})"),
            "missing field `institution_id`");
  EXPECT_EQ(message_of<AssetCategory>("true"), "invalid type: boolean `true`, expected struct AssetCategory");
}

}  // namespace
}  // namespace mervok_lib::domain::asset
