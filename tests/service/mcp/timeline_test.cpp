// The wealth timeline and its sampling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/mcp/db.h"
#include "service/mcp/fixture.h"

namespace mervok_lib::service::mcp::db {
namespace {

// Keeps only each point's date, in order, so tests can compare which points survived.
std::vector<std::string> dates_of(const std::vector<TimelinePoint>& points) {
  std::vector<std::string> out;
  for (const auto& point : points) out.push_back(point.date);
  return out;
}

// Builds points with the same fixed totals, so that sampling can depend only on their dates.
std::vector<TimelinePoint> points_on(std::initializer_list<const char*> dates) {
  std::vector<TimelinePoint> points;
  for (const char* date : dates) points.push_back(TimelinePoint{date, 1.0, 0.0, 1.0});
  return points;
}

using Dates = std::vector<std::string>;

// cash has the schema's default nature, loan is stored as 'liability', and odd is stored as
// 'Asset' with a capital A.
class TimelineTest : public testing::QueryDbTest {
 protected:
  void SetUp() override {
    QueryDbTest::SetUp();
    add_asset("cash");
    add_asset("loan", {{"nature", "'liability'"}});
    add_asset("odd", {{"nature", "'Asset'"}});
  }

  // Returns an empty list after recording a failure when the call errs, so an error also fails the
  // caller's checks.
  std::vector<TimelinePoint> timeline(std::optional<std::string_view> start = std::nullopt,
                                      std::optional<std::string_view> end = std::nullopt,
                                      std::optional<std::string_view> granularity = std::nullopt,
                                      const TimelineFilter* filter = nullptr) {
    auto points = get_wealth_timeline(conn(), start, end, granularity, filter);
    EXPECT_TRUE(points) << points.error();
    return points ? std::move(*points) : std::vector<TimelinePoint>{};
  }
};

TEST_F(TimelineTest, NoSnapshotsGiveAnEmptyList) { EXPECT_TRUE(timeline().empty()); }

// On 2026-03-01, cash is 100 × 7.5 = 750 in assets and loan is 40 in liabilities, so net worth is
// 710. odd's 'Asset' does not match the nature check exactly, and its 30 lands in liabilities.
TEST_F(TimelineTest, EachDateSumsOnlyItsOwnSnapshotsSplitByStoredNature) {
  add_snapshot("cash", "2026-03-01", "100", "7.5");
  add_snapshot("loan", "2026-03-01", "40");
  add_snapshot("loan", "2026-03-02", "100");  // cash has no snapshot here: nothing carried forward
  add_snapshot("odd", "2026-03-03", "30");    // "Asset" is not "asset"

  const auto points = timeline();
  ASSERT_EQ(dates_of(points), (Dates{"2026-03-01", "2026-03-02", "2026-03-03"}));
  EXPECT_EQ(points[0].assets, 750.0);
  EXPECT_EQ(points[0].liabilities, 40.0);
  EXPECT_EQ(points[0].net_worth, 710.0);
  EXPECT_EQ(points[1].assets, 0.0);
  EXPECT_EQ(points[1].liabilities, 100.0);
  EXPECT_EQ(points[1].net_worth, -100.0);
  EXPECT_EQ(points[2].assets, 0.0);
  EXPECT_EQ(points[2].liabilities, 30.0);
}

// Rounding to cents: 0.125 gives 0.13 and -0.125 gives -0.13. The double nearest 1.005 lies just
// below it and gives 1.00. On 2026-01-04, 0.006 gives 0.01 and 0.004 gives 0.00. Net worth is
// rounded from 0.006 − 0.004 = 0.002, so it is 0.00.
TEST_F(TimelineTest, AmountsRoundHalfAwayFromZeroAndNetWorthFromUnroundedTotals) {
  add_snapshot("cash", "2026-01-01", "0.125");
  add_snapshot("cash", "2026-01-02", "-0.125");
  add_snapshot("cash", "2026-01-03", "1.005");
  add_snapshot("cash", "2026-01-04", "0.006");
  add_snapshot("loan", "2026-01-04", "0.004");

  const auto points = timeline();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].assets, 0.13);
  EXPECT_EQ(points[1].assets, -0.13);
  EXPECT_EQ(points[2].assets, 1.0);  // 1.005 * 100 is just below 100.5
  EXPECT_EQ(points[3].assets, 0.01);
  EXPECT_EQ(points[3].liabilities, 0.0);
  EXPECT_EQ(points[3].net_worth, 0.0);  // round2(0.002), not 0.01 - 0.0
}

TEST_F(TimelineTest, RangeAndFilterNarrowTheSnapshots) {
  add_snapshot("cash", "2026-02-28", "1");
  add_snapshot("cash", "2026-03-01", "2");
  add_snapshot("loan", "2026-06-30", "3");
  add_snapshot("cash", "2026-07-01", "4");
  // Both bounds are inclusive: 2026-03-01 and 2026-06-30 stay, while 2026-02-28 and 2026-07-01
  // fall outside.
  EXPECT_EQ(dates_of(timeline("2026-03-01", "2026-06-30")), (Dates{"2026-03-01", "2026-06-30"}));
  EXPECT_EQ(dates_of(timeline(std::nullopt, "2026-03-01")), (Dates{"2026-02-28", "2026-03-01"}));
  EXPECT_EQ(timeline("").size(), 4u);  // every date text is at or after ""

  TimelineFilter liabilities;
  liabilities.nature = AssetNature::Liability;
  // Filtering on Liability keeps only loan's snapshot date.
  EXPECT_EQ(dates_of(timeline(std::nullopt, std::nullopt, std::nullopt, &liabilities)), Dates{"2026-06-30"});

  TimelineFilter other_institution;
  other_institution.institution_id = "inst-2";
  // An institution that no category belongs to leaves nothing, and the result is an empty list,
  // not an error.
  EXPECT_TRUE(timeline(std::nullopt, std::nullopt, std::nullopt, &other_institution).empty());
}

// Only the exact texts "monthly" and "weekly" sample; with monthly, 2026-03-15 is dropped because
// 2026-03-01 already holds March.
TEST_F(TimelineTest, GranularityMustMatchExactly) {
  for (const char* date : {"2026-03-01", "2026-03-15", "2026-04-02", "2026-06-30", "2026-07-01"}) {
    add_snapshot("cash", date, "1");
  }
  // The runner's call.
  EXPECT_EQ(dates_of(timeline("2026-03-01", "2026-06-30", "monthly")),
            (Dates{"2026-03-01", "2026-04-02", "2026-06-30"}));
  // 2026-07-01 shares the week of Monday 2026-06-29 with 2026-06-30.
  EXPECT_EQ(dates_of(timeline(std::nullopt, std::nullopt, "weekly")),
            (Dates{"2026-03-01", "2026-03-15", "2026-04-02", "2026-06-30"}));
  // Any other granularity, whatever its case and including an empty one, returns every point
  // unsampled.
  for (const char* other : {"Monthly", "", "daily"}) {
    EXPECT_EQ(timeline(std::nullopt, std::nullopt, other).size(), 5u) << '"' << other << '"';
  }
}

// A NULL nature on one row fails the whole timeline; the error names column index 1.
TEST_F(TimelineTest, ANullNatureFailsWithTheColumnTypeText) {
  add_asset("nameless", {{"nature", "NULL"}});
  add_snapshot("nameless", "2026-03-01", "1");
  auto points = get_wealth_timeline(conn(), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(points);
  EXPECT_EQ(points.error(), "Invalid column type Null at index: 1, name: nature");
}

// A week's key is the Monday of its date and a month's key is the first seven characters of the
// date, and the first point met for each key is kept. A date that does not parse as a day is not
// merged with a parsed date of the same week. A text shorter than seven characters is its own
// month, while "2026-03" equals the key of "2026-03-01".
TEST(SampleByGranularity, KeepsTheFirstPointOfEachPeriod) {
  struct Case {
    const char* label;
    Period period;
    std::vector<TimelinePoint> points;
    Dates kept;
  };
  const Case cases[] = {
      // Keys 2026-02-23, 2026-03-02, 2026-03-02, 2026-03-09.
      {"weeks", Period::Week, points_on({"2026-03-01", "2026-03-02", "2026-03-08", "2026-03-09"}),
       {"2026-03-01", "2026-03-02", "2026-03-09"}},
      {"week across a year", Period::Week, points_on({"2025-12-29", "2026-01-01", "2026-01-04"}), {"2025-12-29"}},
      {"unparsable weeks", Period::Week, points_on({"2026-03-02", "2026-03-03x", "someday"}),
       {"2026-03-02", "2026-03-03x", "someday"}},
      {"months", Period::Month, points_on({"2026-03-01", "2026-03-15", "2026-04-02"}), {"2026-03-01", "2026-04-02"}},
      {"short texts", Period::Month, points_on({"2026", "2026-0", "2026-03-01"}), {"2026", "2026-0", "2026-03-01"}},
      {"a month alone", Period::Month, points_on({"2026-03", "2026-03-01"}), {"2026-03"}},
      // Seven characters, not bytes: by bytes both keys would be "ééé-".
      {"multi-byte", Period::Month, points_on({"\xC3\xA9\xC3\xA9\xC3\xA9-03-01", "\xC3\xA9\xC3\xA9\xC3\xA9-04-01"}),
       {"\xC3\xA9\xC3\xA9\xC3\xA9-03-01", "\xC3\xA9\xC3\xA9\xC3\xA9-04-01"}},
      {"empty", Period::Month, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dates_of(sample_by_granularity(c.points, c.period)), c.kept) << c.label;
}

}  // namespace
}  // namespace mervok_lib::service::mcp::db
