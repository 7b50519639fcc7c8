#pragma once
// The scenario frame: every measurement of the runner is a scenario run a
// fixed number of times on one dataset, each run timed on its own with the
// monotonic clock. The frame makes the runs, keeps their durations, works out
// the statistics, collects the sanity value, appends the ScenarioResult and
// writes the progress line.
//
// A scenario is a small type handed to run_scenario():
//
//   struct SearchKeyword {
//     static constexpr RunConnection connection = RunConnection::OutsideTimer;
//     static constexpr SanityRule sanity_rule = SanityRule::LastRun;
//     std::string_view keyword;
//     std::uint64_t hits = 0;
//     void timed(RunContext& run) {                 // the timed work
//       hits = expect_ok(search_assets(run.connection(), keyword)).size();
//     }
//     json::Value last_run_sanity() const { return json::Object{{"hits", hits}}; }
//   };
//
// Members the frame uses:
//   connection       None: the frame opens nothing (the work opens what it
//                    needs); OutsideTimer: a connection to the read database
//                    is opened before the clock starts and closed after it
//                    stops; InsideTimer: opened and closed within the span.
//   sanity_rule      None; FirstRun: the work calls run.set_sanity() on run 0
//                    (inside timed() or in after_timer()), absent with no run;
//                    LastRun: last_run_sanity() is called after the last run
//                    and gives the counts the runs left, zeros with no run.
//   timed(run)       the timed work. What it returns is kept alive until the
//                    clock has stopped, so returning a result moves its
//                    release out of the span; return void to release inside.
//                    A failure inside stops the process (stop(), expect_ok()).
//   before_timer(run)   optional, untimed, per run, after the connection of
//                       OutsideTimer is open (a fresh service, a text copy).
//   after_timer(run)    optional, untimed, per run, before the run is
//                       recorded: a failure found here ends the process
//                       without recording the run (the import's exit 3).
// Preparation once per scenario (identifier lists, a chosen id) is the
// caller's, before run_scenario(), and lives in the scenario object.

#include <algorithm>
#include <cassert>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "infra/db/connection.h"
#include "json/value.h"

namespace pacelot {

namespace json = mervok_lib::json;
using mervok_lib::infra::db::Connection;

struct Run {
  std::uint64_t run_index = 0;
  double ms = 0.0;
};

struct ScenarioResult {
  std::string scenario;
  std::string dataset;  // "bench_<n>"
  std::optional<std::string> parameter;
  std::vector<Run> runs;  // in run order
  double median_ms = 0.0;
  double min_ms = 0.0;  // +infinity with no run
  double max_ms = 0.0;  // 0 with no run
  std::optional<json::Value> sanity;
};

// 0 for no value; the middle value of the sorted copy for an odd count, the
// mean of the two middle values for an even count.
[[nodiscard]] double median(std::vector<double> durations);

// Duration in milliseconds from whole seconds and nanoseconds, unrounded:
// (seconds + nanoseconds / 1e9) * 1000.
[[nodiscard]] double duration_ms(std::chrono::steady_clock::duration elapsed) noexcept;

// The result of a finished scenario with its statistics over `runs`: median,
// minimum from +infinity, maximum from 0.
[[nodiscard]] ScenarioResult make_result(std::string scenario, std::string dataset,
                                         std::optional<std::string> parameter, std::vector<Run> runs,
                                         std::optional<json::Value> sanity);

// What every scenario of one dataset shares; the driver makes one per dataset.
struct DatasetFrame {
  std::string label;                     // "bench_<n>"
  std::filesystem::path read_db;         // the dataset's read database file
  std::uint64_t runs = 0;                // the run count of the command line
  std::vector<ScenarioResult>& results;  // the process's results list
};

// A scenario's own settings that vary per dataset.
struct ScenarioInfo {
  std::string name;
  std::optional<std::string> parameter;
};

enum class RunConnection { None, OutsideTimer, InsideTimer };
enum class SanityRule { None, FirstRun, LastRun };

// Opens a connection with the one open rule; a failure stops the runner with
// the unexpected-failure message, naming the caller's place.
[[nodiscard]] Connection open_connection(const std::filesystem::path& file,
                                         std::source_location where = std::source_location::current());

// Appends the finished scenario's result and writes "[done] <scenario>
// <label>" on standard error.
void finish_scenario(DatasetFrame& frame, ScenarioInfo info, std::vector<Run> runs,
                     std::optional<json::Value> sanity);

// One run as the scenario sees it.
class RunContext {
 public:
  RunContext(std::uint64_t run_index, std::optional<Connection>* connection,
             std::optional<json::Value>* first_run_sanity) noexcept
      : run_index_(run_index), connection_(connection), first_run_sanity_(first_run_sanity) {}

  std::uint64_t run_index() const noexcept { return run_index_; }
  bool first_run() const noexcept { return run_index_ == 0; }

  // The frame's connection of this run.
  // REQUIRES: the scenario's connection is not RunConnection::None.
  Connection& connection() const noexcept {
    assert(connection_ != nullptr && connection_->has_value());
    return **connection_;
  }

  // REQUIRES: a FirstRun scenario, on run 0.
  void set_sanity(json::Value sanity) {
    assert(first_run_sanity_ != nullptr);
    *first_run_sanity_ = std::move(sanity);
  }

 private:
  std::uint64_t run_index_;
  std::optional<Connection>* connection_;
  std::optional<json::Value>* first_run_sanity_;
};

template <class S>
concept Scenario = requires(S& scenario, RunContext& run) {
  { S::connection } -> std::convertible_to<RunConnection>;
  { S::sanity_rule } -> std::convertible_to<SanityRule>;
  scenario.timed(run);
} && (S::sanity_rule != SanityRule::LastRun || requires(const S& scenario) {
  { scenario.last_run_sanity() } -> std::convertible_to<json::Value>;
});

// Runs `scenario` frame.runs times and finishes it (result and progress
// line). Nothing but the connection of InsideTimer and timed() lies between
// the two clock reads.
template <Scenario S>
void run_scenario(DatasetFrame& frame, ScenarioInfo info, S& scenario) {
  using Clock = std::chrono::steady_clock;
  constexpr bool kInside = S::connection == RunConnection::InsideTimer;
  std::vector<Run> runs;
  // Any 64-bit count is a valid --runs, so reserving it whole could fail
  // before the first run; beyond this the list simply grows.
  constexpr std::uint64_t kReservedRuns = 4096;
  runs.reserve(static_cast<std::size_t>(std::min(frame.runs, kReservedRuns)));
  std::optional<json::Value> sanity;
  for (std::uint64_t k = 0; k < frame.runs; ++k) {
    std::optional<Connection> connection;
    if constexpr (S::connection == RunConnection::OutsideTimer) connection.emplace(open_connection(frame.read_db));
    RunContext run(k, &connection, S::sanity_rule == SanityRule::FirstRun && k == 0 ? &sanity : nullptr);
    if constexpr (requires { scenario.before_timer(run); }) scenario.before_timer(run);

    // After the clock stopped: a failure found now ends the process before
    // the run is recorded.
    auto record = [&](Clock::duration elapsed) {
      if constexpr (requires { scenario.after_timer(run); }) scenario.after_timer(run);
      runs.push_back(Run{k, duration_ms(elapsed)});
    };
    const Clock::time_point start = Clock::now();
    if constexpr (kInside) connection.emplace(open_connection(frame.read_db));
    if constexpr (std::is_void_v<decltype(scenario.timed(run))>) {
      scenario.timed(run);
      if constexpr (kInside) connection.reset();
      record(Clock::now() - start);
    } else {
      [[maybe_unused]] auto kept = scenario.timed(run);
      if constexpr (kInside) connection.reset();
      record(Clock::now() - start);
    }  // `kept` is released here, outside the span; the connection after it
  }
  if constexpr (S::sanity_rule == SanityRule::LastRun) sanity.emplace(scenario.last_run_sanity());
  finish_scenario(frame, std::move(info), std::move(runs), std::move(sanity));
}

}  // namespace pacelot
