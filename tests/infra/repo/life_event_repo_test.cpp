/*
 * Checks the exact texts the SQLite life-event repository stores for a record: a zero-padded date,
 * UTC instants with a +00:00 offset and millisecond fractions, and NULL for an absent description.
 * It also checks that saving an id again replaces the row rather than adding one, and that with no
 * schema the engine error comes back bare.
 */
#include "infra/repo/life_event_repo.h"

#include <gtest/gtest.h>

#include <string>

#include "core/date_time.h"
#include "infra/repo/repo_fixture.h"

namespace mervok_lib::infra::repo::testing {
namespace {

using domain::life_event::LifeEvent;
using life_event_repo::SqliteLifeEventRepository;

// A bad literal records a non-fatal failure and yields a default time, so the test fails instead
// of aborting.
core::UtcDateTime instant(std::string_view text) {
  auto value = core::UtcDateTime::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(core::UtcDateTime());
}

LifeEvent sample_event() {
  LifeEvent event;
  event.id = test_id(7);
  event.event_date = core::Date::parse("2024-05-01").value();
  event.title = "Moved house";
  event.description = "to the coast";
  // Given with a +08:00 offset, so the stored UTC text is 00:30+00:00.
  event.created_at = instant("2024-05-01T08:30:00+08:00");
  // Half a second is written with three fraction digits as .500.
  event.updated_at = instant("2024-05-02T10:00:00.5Z");
  return event;
}

using LifeEventRepoTest = RepoTest;

TEST_F(LifeEventRepoTest, StoresTheRecordsTextsInUtc) {
  const SqliteLifeEventRepository store(connection());
  LifeEvent event = sample_event();
  event.event_date = core::Date::parse("2024-3-7").value();  // stored zero-padded whatever was read
  event.description.reset();
  auto saved = store.save(event);
  ASSERT_TRUE(saved.has_value()) << saved.error().debug();

  EXPECT_EQ(text_of("SELECT id FROM life_events"), "abcdef00-0000-0000-0000-000000000007");
  EXPECT_EQ(text_of("SELECT event_date FROM life_events"), "2024-03-07");
  EXPECT_EQ(text_of("SELECT title FROM life_events"), "Moved house");
  // An absent description is stored as NULL, which text_of reports as "NULL".
  EXPECT_EQ(text_of("SELECT description FROM life_events"), "NULL");
  EXPECT_EQ(text_of("SELECT created_at FROM life_events"), "2024-05-01T00:30:00+00:00");
  EXPECT_EQ(text_of("SELECT updated_at FROM life_events"), "2024-05-02T10:00:00.500+00:00");
}

// save writes by id, so a second record with the same id replaces the first row's title and
// description.
TEST_F(LifeEventRepoTest, SavingAnIdAgainReplacesTheRow) {
  const SqliteLifeEventRepository store(connection());
  ASSERT_TRUE(store.save(sample_event()).has_value());
  LifeEvent second = sample_event();
  second.title = "Moved again";
  second.description = "inland";
  ASSERT_TRUE(store.save(second).has_value());

  EXPECT_EQ(count_of("life_events"), 1);
  EXPECT_EQ(text_of("SELECT title || ' / ' || description FROM life_events"), "Moved again / inland");
}

TEST(LifeEventRepoWithoutSchema, ReturnsTheBareDatabaseError) {
  auto connection = db::Connection::open(":memory:");
  ASSERT_TRUE(connection.has_value());
  const SqliteLifeEventRepository store(*connection);
  auto saved = store.save(sample_event());
  ASSERT_FALSE(saved.has_value());
  // The error is the bare engine error, with no context wrapper.
  EXPECT_EQ(saved.error().kind(), core::DbError::Kind::Engine);
  EXPECT_EQ(saved.error().display(), "no such table: life_events");
}

}  // namespace
}  // namespace mervok_lib::infra::repo::testing
