/*
 * Tests the timing helpers (median, duration_ms, make_result) and run_scenario, which drives a
 * scenario struct through a DatasetFrame. Each scenario struct declares its connection kind and
 * sanity rule as static constexpr members and supplies timed(), plus optional
 * before_timer/after_timer hooks. The RunScenario fixture gives every frame the fixture's results
 * vector and a read.db inside its temporary folder, so run_scenario's appended results can be
 * checked after it returns. Events and Kept record the call order as a string, including when the
 * value returned by timed is destroyed.
 */
#include "bin/pacelot/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bin/pacelot/temp_dir.h"

namespace pacelot {
namespace {

using testing::TempDir;

// An empty list gives 0.0. An even count averages the middle two after sorting: {4,1,3,2} sorts to
// 1,2,3,4, giving (2+3)/2 = 2.5. The outlier 100 in the five-value case does not move the median
// from 3.
TEST(Median, EmptyOneOddAndEvenCounts) {
  struct Case {
    std::vector<double> values;
    double median;
  };
  const Case cases[] = {
      {{}, 0.0},
      {{7.5}, 7.5},
      {{5.0, 1.0, 3.0}, 3.0},
      {{4.0, 1.0, 3.0, 2.0}, 2.5},
      {{2.0, 2.0}, 2.0},
      {{1.0, 100.0, 2.0, 3.0, 4.0}, 3.0},
  };
  for (const Case& c : cases) {
    // The values are joined into a string only so that a failing case names its input.
    std::string shown;
    for (double v : c.values) shown += std::to_string(v) + " ";
    EXPECT_EQ(median(c.values), c.median) << shown;
  }
}

TEST(DurationMs, WholeSecondsPlusNanosecondsUnrounded) {
  using namespace std::chrono;
  EXPECT_EQ(duration_ms(steady_clock::duration::zero()), 0.0);
  // 2500 µs is 2.5 ms. The 3 s + 1 ns case is compared against an unrounded expression, so
  // duration_ms must keep nanosecond precision.
  EXPECT_EQ(duration_ms(duration_cast<steady_clock::duration>(microseconds(2500))), 2.5);
  EXPECT_EQ(duration_ms(duration_cast<steady_clock::duration>(seconds(3) + nanoseconds(1))),
            (3.0 + 1.0 / 1e9) * 1000.0);
}

// The runs 4,1,3,2 give median 2.5, min 1 and max 4, while runs[] keeps the given order. With no
// runs, min stays at infinity and max and median at 0, which shows min starts at infinity and max
// at zero.
TEST(MakeResult, StatisticsKeepRunOrder) {
  const ScenarioResult result =
      make_result("s", "bench_1", "p", {{0, 4.0}, {1, 1.0}, {2, 3.0}, {3, 2.0}}, json::Value(json::Object{}));
  EXPECT_EQ(result.median_ms, 2.5);
  EXPECT_EQ(result.min_ms, 1.0);
  EXPECT_EQ(result.max_ms, 4.0);
  ASSERT_EQ(result.runs.size(), 4u);
  EXPECT_EQ(result.runs[0].ms, 4.0);
  EXPECT_EQ(result.runs[3].run_index, 3u);
  EXPECT_EQ(result.runs[3].ms, 2.0);

  const ScenarioResult one = make_result("s", "bench_1", std::nullopt, {{0, 9.25}}, std::nullopt);
  EXPECT_EQ(one.median_ms, 9.25);
  EXPECT_EQ(one.min_ms, 9.25);
  EXPECT_EQ(one.max_ms, 9.25);

  const ScenarioResult none = make_result("s", "bench_1", std::nullopt, {}, std::nullopt);
  EXPECT_EQ(none.median_ms, 0.0);
  EXPECT_EQ(none.min_ms, std::numeric_limits<double>::infinity());
  EXPECT_EQ(none.max_ms, 0.0);
}

// Records what the frame calls, in order.
struct Events {
  std::string log;
};

// Lives as long as the frame keeps it; its release is logged.
struct Kept {
  Events* events;
  explicit Kept(Events* e) : events(e) {}
  // Clearing other.events means a moved-from Kept logs nothing, so each value returned by timed
  // logs "release;" exactly once.
  Kept(Kept&& other) noexcept : events(std::exchange(other.events, nullptr)) {}
  ~Kept() {
    if (events) events->log += "release;";
  }
};

struct LastRunCounter {
  static constexpr RunConnection connection = RunConnection::None;
  static constexpr SanityRule sanity_rule = SanityRule::LastRun;
  Events* events;
  std::uint64_t count = 0;
  void before_timer(RunContext& run) { events->log += "before" + std::to_string(run.run_index()) + ";"; }
  Kept timed(RunContext& run) {
    events->log += "timed;";
    // Count becomes run index + 10, so three runs (0, 1, 2) leave 12. With no run it stays 0.
    count = run.run_index() + 10;
    return Kept(events);
  }
  void after_timer(RunContext&) { events->log += "after;"; }
  json::Value last_run_sanity() const { return json::Object{{"count", count}}; }
};

struct FirstRunCounter {
  static constexpr RunConnection connection = RunConnection::None;
  static constexpr SanityRule sanity_rule = SanityRule::FirstRun;
  void timed(RunContext& run) {
    // Sanity is set through the run context, and only on run 0.
    if (run.first_run()) run.set_sanity(json::Object{{"seen", run.run_index()}});
  }
};

class RunScenario : public ::testing::Test {
 protected:
  std::vector<ScenarioResult> results;
  // The frame is given this fixture's results, which is where run_scenario's result appears.
  DatasetFrame frame(std::uint64_t runs) { return DatasetFrame{"bench_7", dir / "read.db", runs, results}; }
  TempDir dir;
};

TEST_F(RunScenario, MakesEveryRunAndReleasesWhatTheWorkKeptAfterTheClock) {
  Events events;
  LastRunCounter scenario{&events};
  DatasetFrame three = frame(3);
  ::testing::internal::CaptureStderr();
  run_scenario(three, {"counted", "3 snapshots"}, scenario);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[done] counted bench_7\n");

  // "release;" comes after "after;" on each run, so the kept value outlives after_timer and is
  // dropped only then.
  EXPECT_EQ(events.log,
            "before0;timed;after;release;before1;timed;after;release;before2;timed;after;release;");
  ASSERT_EQ(results.size(), 1u);
  const ScenarioResult& result = results[0];
  EXPECT_EQ(result.scenario, "counted");
  EXPECT_EQ(result.dataset, "bench_7");
  EXPECT_EQ(result.parameter, "3 snapshots");
  ASSERT_EQ(result.runs.size(), 3u);
  for (std::uint64_t k = 0; k < 3; ++k) {
    EXPECT_EQ(result.runs[k].run_index, k);
    EXPECT_TRUE(std::isfinite(result.runs[k].ms) && result.runs[k].ms >= 0.0);
  }
  EXPECT_LE(result.min_ms, result.median_ms);
  EXPECT_LE(result.median_ms, result.max_ms);
  // 12 comes from the last run: index 2 + 10.
  EXPECT_EQ(result.sanity, json::Value(json::Object{{"count", std::uint64_t{12}}}));  // the last run's count
}

// A frame of zero runs still yields a result: LastRun asks the scenario for its sanity anyway
// (count 0), while FirstRun has none to report.
TEST_F(RunScenario, SanityRulesWithAndWithoutRuns) {
  Events events;
  LastRunCounter last{&events};
  FirstRunCounter first;
  DatasetFrame none = frame(0);
  DatasetFrame two = frame(2);
  ::testing::internal::CaptureStderr();
  run_scenario(none, {"last", std::nullopt}, last);
  run_scenario(none, {"first", std::nullopt}, first);
  run_scenario(two, {"first", std::nullopt}, first);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[done] last bench_7\n[done] first bench_7\n[done] first bench_7\n");

  ASSERT_EQ(results.size(), 3u);
  // The log stays empty because `last` ran only on the zero-run frame.
  EXPECT_EQ(events.log, "");
  EXPECT_TRUE(results[0].runs.empty());
  EXPECT_EQ(results[0].min_ms, std::numeric_limits<double>::infinity());
  EXPECT_EQ(results[0].sanity, json::Value(json::Object{{"count", std::uint64_t{0}}}));  // present, zero
  EXPECT_EQ(results[1].sanity, std::nullopt);                                            // absent with no run
  EXPECT_EQ(results[2].sanity, json::Value(json::Object{{"seen", std::uint64_t{0}}}));   // taken on run 0
}

// Checks that the frame's connection is open on the read database.
template <RunConnection Where>
struct QueriesTheReadDb {
  static constexpr RunConnection connection = Where;
  static constexpr SanityRule sanity_rule = SanityRule::None;
  int answered = 0;
  void timed(RunContext& run) {
    // Both connection kinds must hand each run an open connection; answered counts the runs whose
    // query returned 42.
    auto statement = run.connection().prepare("SELECT 41 + 1");
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->step(), true);
    answered += statement->i64(0).value_or(0) == 42;
  }
};

TEST_F(RunScenario, OpensTheReadDatabaseOutsideOrInsideTheSpan) {
  QueriesTheReadDb<RunConnection::OutsideTimer> outside;
  QueriesTheReadDb<RunConnection::InsideTimer> inside;
  DatasetFrame two = frame(2);
  ::testing::internal::CaptureStderr();
  run_scenario(two, {"outside", std::nullopt}, outside);
  run_scenario(two, {"inside", std::nullopt}, inside);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(outside.answered, 2);
  EXPECT_EQ(inside.answered, 2);
  // Opening the connection leaves the read.db file in the fixture's folder.
  EXPECT_TRUE(std::filesystem::exists(dir / "read.db"));
}

// Ends the endless run count from inside the work.
struct EnoughRuns {};

struct StopsAfterThreeRuns {
  static constexpr RunConnection connection = RunConnection::None;
  static constexpr SanityRule sanity_rule = SanityRule::None;
  std::uint64_t made = 0;
  void timed(RunContext& run) {
    ++made;
    // Throwing on run index 2 is the only exit from a run count of uint64 max, so made is 3 when
    // the exception propagates.
    if (run.run_index() == 2) throw EnoughRuns{};
  }
};

TEST_F(RunScenario, LargestRunCountStartsRunning) {
  StopsAfterThreeRuns scenario;
  DatasetFrame endless = frame(std::numeric_limits<std::uint64_t>::max());
  EXPECT_THROW(run_scenario(endless, {"endless", std::nullopt}, scenario), EnoughRuns);
  EXPECT_EQ(scenario.made, 3u);
}

using RunScenarioDeathTest = RunScenario;

TEST_F(RunScenarioDeathTest, ConnectionThatCannotOpenStops) {
  QueriesTheReadDb<RunConnection::OutsideTimer> scenario;
  std::vector<ScenarioResult> list;
  // The missing parent folder makes opening read.db fail. run_scenario then exits with status 101
  // and a message naming frame.h.
  DatasetFrame unreachable{"bench_1", dir / "missing" / "read.db", 1, list};
  EXPECT_EXIT(run_scenario(unreachable, {"x", std::nullopt}, scenario), ::testing::ExitedWithCode(101),
              "^pacelot stopped at src/bin/pacelot/frame\\.h:[0-9]+\nexpected the step to succeed, but it failed: ");
}

}  // namespace
}  // namespace pacelot
