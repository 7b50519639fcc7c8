/*
 * Checks how LifeEvent records are read from JSON, using the shared read_as and message_of
 * helpers. The object form must keep its instants in UTC and leave an absent description empty.
 * Each fault case pins the exact refusal text. The positional array form is checked with the right
 * element count and with too few.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/life_event.h"
#include "read_helpers.h"

namespace mervok_lib::domain::life_event {
namespace {

using testing::message_of;
using testing::read_as;

// The id already carries its JSON quotes, so it is spliced straight into the object and array
// texts.
constexpr const char* kId = R"("11111111-2222-4333-8444-555555555555")";

TEST(LifeEventRead, ObjectFormKeepsInstantsInUtc) {
  // created_at has a +08:00 offset and updated_at is already in UTC; both must end up as the same
  // UTC instant.
  const auto read = read_as<LifeEvent>(std::string(R"({"id":)") + kId +
                                       R"(,"event_date":"2024-05-01","title":"Moved","created_at":"2024-05-01T08:30:00+08:00",)"
                                       R"("updated_at":"2024-05-01T00:30:00.5Z"})");
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->title, "Moved");
  EXPECT_EQ(read->description, std::nullopt);
  EXPECT_EQ(read->event_date.to_string(), "2024-05-01");
  // Worked: 08:30 at +08:00 is 00:30 UTC, so the stored instant prints as 00:30:00+00:00 and no
  // longer shows the offset.
  EXPECT_EQ(read->created_at.to_string(), "2024-05-01T00:30:00+00:00");
  // The .5 fraction comes back as .500, so fractions print in milliseconds.
  EXPECT_EQ(read->updated_at.to_string(), "2024-05-01T00:30:00.500+00:00");
}

TEST(LifeEventRead, Faults) {
  // The head holds only id and event_date, so each case adds just the members that make its fault.
  const std::string head = std::string(R"({"id":)") + kId + R"(,"event_date":"2024-05-01")";
  struct Case {
    std::string text;
    std::string expected;
  };
  // The missing-field cases show that updated_at is reported when title is present, and title when
  // updated_at is present. The two positional cases give 5 and 3 elements; the message counts what
  // was given against the 6 required.
  const std::vector<Case> cases = {
      {head + R"(,"title":"t","created_at":"2024-05-01T08:30:00Z"})", "missing field `updated_at`"},
      {head + R"(,"updated_at":"2024-05-01T08:30:00Z"})", "missing field `title`"},
      {head + R"(,"created_at":1})", "invalid type: integer `1`, expected an RFC 3339 formatted date and time string"},
      {head + R"(,"created_at":"2024-05-01"})", "premature end of input"},
      {head + R"(,"description":null,"description":"d"})", "duplicate field `description`"},
      {std::string("[") + kId + R"(, "2024-05-01", "t", null, "2024-05-01T08:30:00Z"])",
       "invalid length 5, expected struct LifeEvent with 6 elements"},
      {std::string("[") + kId + R"(, "2024-05-01", "t"])", "invalid length 3, expected struct LifeEvent with 6 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of<LifeEvent>(c.text), c.expected) << c.text;
}

TEST(LifeEventRead, PositionalForm) {
  // All six elements are present; the fourth fills description, which the object-form test leaves
  // absent.
  const auto read = read_as<LifeEvent>(std::string("[") + kId +
                                       R"(, "2024-05-01", "t", "d", "2024-05-01T08:30:00Z", "2024-05-01T08:30:00Z"])");
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->description, "d");
}

}  // namespace
}  // namespace mervok_lib::domain::life_event
