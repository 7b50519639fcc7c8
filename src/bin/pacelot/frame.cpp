/*
 * Turns timed runs into ScenarioResult records. duration_ms converts an elapsed time to
 * milliseconds, and make_result reduces the runs to a median, a minimum and a maximum.
 * finish_scenario appends the result to the frame's list and writes a "[done]" line to stderr.
 * open_connection opens a database through expect_ok and passes on the caller's source location.
 */
#include "bin/pacelot/frame.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "bin/pacelot/stop.h"

namespace pacelot {

double median(std::vector<double> durations) {
  const std::size_t n = durations.size();
  // No runs give a median of 0.0.
  if (n == 0) return 0.0;
  if (n == 1) return durations.front();
  std::stable_sort(durations.begin(), durations.end());
  // Odd count: the middle value, so {3,1,2} gives 2. Even count: the mean of the two middle
  // values, so {4,1,3,2} gives (2+3)/2 = 2.5.
  if (n % 2 == 1) return durations[n / 2];
  return (durations[n / 2 - 1] + durations[n / 2]) * 0.5;
}

double duration_ms(std::chrono::steady_clock::duration elapsed) noexcept {
  // Whole seconds and the nanosecond remainder are converted to double separately. For example,
  // 1.5 s becomes (1 + 0.5) * 1000 = 1500.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  return (static_cast<double>(seconds.count()) + static_cast<double>(nanoseconds.count()) / 1'000'000'000.0) *
         1000.0;
}

ScenarioResult make_result(std::string scenario, std::string dataset, std::optional<std::string> parameter,
                           std::vector<Run> runs, std::optional<json::Value> sanity) {
  std::vector<double> durations;
  durations.reserve(runs.size());
  // With no runs, min_ms stays infinity and max_ms stays 0.
  double min_ms = std::numeric_limits<double>::infinity();
  double max_ms = 0.0;
  for (const Run& run : runs) {
    durations.push_back(run.ms);
    min_ms = std::min(min_ms, run.ms);
    max_ms = std::max(max_ms, run.ms);
  }
  ScenarioResult result;
  result.scenario = std::move(scenario);
  result.dataset = std::move(dataset);
  result.parameter = std::move(parameter);
  result.median_ms = median(std::move(durations));
  result.min_ms = min_ms;
  result.max_ms = max_ms;
  result.runs = std::move(runs);
  result.sanity = std::move(sanity);
  return result;
}

Connection open_connection(const std::filesystem::path& file, std::source_location where) {
  return expect_ok(Connection::open(file.native()), where);
}

void finish_scenario(DatasetFrame& frame, ScenarioInfo info, std::vector<Run> runs,
                     std::optional<json::Value> sanity) {
  // The line is built while info.name still holds the name; the name is moved into the result
  // below.
  std::string line = "[done] ";
  line += info.name;
  line += ' ';
  line += frame.label;
  line += '\n';
  frame.results.push_back(
      make_result(std::move(info.name), frame.label, std::move(info.parameter), std::move(runs), std::move(sanity)));
  // The line is written only after the result has been appended.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pacelot
