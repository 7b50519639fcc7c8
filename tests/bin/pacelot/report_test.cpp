/*
 * Checks the exact pretty-printed text that build_document produces for a list of scenario results
 * and a run count. Each expected document is a meta block followed by a `results` list, with keys
 * in alphabetical order and two-space indentation. Results come from make_result, and every test
 * fixes the generation time so that the text is the same on each run.
 */
#include "bin/pacelot/report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "json/writer.h"

namespace pacelot {
namespace {

// The meta text is built from arch_name and machine_name so the expected strings hold on any build
// platform; `runs` is passed as text to match the printed number.
std::string meta_block(std::string_view runs) {
  return std::string("  \"meta\": {\n    \"arch\": \"") + std::string(arch_name()) +
         "\",\n    \"generated_at\": \"2026-12-10T16:20:01.250+00:00\",\n    \"machine\": \"" +
         std::string(machine_name()) + "\",\n    \"runs_per_scenario\": " + std::string(runs) + "\n  },\n";
}

std::string render(const std::vector<ScenarioResult>& results, std::uint64_t runs) {
  return mervok_lib::json::to_pretty(build_document(results, runs, "2026-12-10T16:20:01.250+00:00"));
}

// With runs of 41.5 and 39.0, min is 39.0, max is 41.5 and median is their mean, 40.25; whole
// values print with ".0" and the sanity object appears when given.
TEST(ResultsDocument, ExactTextOfOneScenario) {
  const std::vector<ScenarioResult> results{make_result(
      "bulk_import", "bench_1", "1200 snapshots", {{0, 41.5}, {1, 39.0}},
      json::Object{{"imported_assets", std::int64_t{40}}, {"imported_snapshots", std::int64_t{1200}}})};
  const std::string expected = "{\n" + meta_block("2") +
                               R"(  "results": [
    {
      "dataset": "bench_1",
      "max_ms": 41.5,
      "median_ms": 40.25,
      "min_ms": 39.0,
      "parameter": "1200 snapshots",
      "runs": [
        {
          "ms": 41.5,
          "run_index": 0
        },
        {
          "ms": 39.0,
          "run_index": 1
        }
      ],
      "sanity": {
        "imported_assets": 40,
        "imported_snapshots": 1200
      },
      "scenario": "bulk_import"
    }
  ]
})";
  EXPECT_EQ(render(results, 2), expected);
}

// With no runs, max and median print as 0.0, min as null, and the `sanity` key is left out when it
// is nullopt.
TEST(ResultsDocument, NoRunLeavesOutAbsentFieldsAndWritesMinAsNull) {
  const std::vector<ScenarioResult> results{
      make_result("search_keyword_miss", "bench_3", "keyword=\"zzz\"", {}, std::nullopt)};
  const std::string expected = "{\n" + meta_block("0") +
                               R"(  "results": [
    {
      "dataset": "bench_3",
      "max_ms": 0.0,
      "median_ms": 0.0,
      "min_ms": null,
      "parameter": "keyword=\"zzz\"",
      "runs": [],
      "scenario": "search_keyword_miss"
    }
  ]
})";
  EXPECT_EQ(render(results, 0), expected);
}

TEST(ResultsDocument, NoResultsGiveAnEmptyList) {
  EXPECT_EQ(render({}, 5), "{\n" + meta_block("5") + "  \"results\": []\n}");
}

// Exact names are checked only on Linux x86_64; on other builds both must merely be non-empty.
TEST(ResultsDocument, NamesTheBuildsOwnPlatform) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(machine_name(), "linux");
  EXPECT_EQ(arch_name(), "x86_64");
#else
  EXPECT_NE(machine_name(), "");
  EXPECT_NE(arch_name(), "");
#endif
}

}  // namespace
}  // namespace pacelot
