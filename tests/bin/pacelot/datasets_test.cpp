/*
 * Tests for dataset discovery. dataset_number accepts only file names of the form
 * bench_<count>.json. dataset_label is built from the parsed number, and sort_datasets orders by
 * number while keeping input order for ties. discover_datasets reads only matching files at the
 * top level of the directory, in number order. It ends the process with exit code 101 on anything
 * it cannot read.
 */
#include "bin/pacelot/datasets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bin/pacelot/temp_dir.h"

namespace pacelot {
namespace {

using testing::TempDir;
using testing::write_text;

// The prefix and the extension must match exactly, case included, and nothing may follow ".json".
// The number follows parse_count's rules: an optional plus, leading zeros allowed, and the value
// must fit in uint64. A space or a stray byte in the number part rejects the name.
TEST(DatasetNumber, MatchesOnlyBenchNumberJson) {
  struct Case {
    std::string name;
    std::optional<std::uint64_t> number;
  };
  const Case cases[] = {
      {"bench_1.json", 1},
      {"bench_10.json", 10},
      {"bench_05.json", 5},
      {"bench_+5.json", 5},
      {"bench_0.json", 0},
      {"bench_18446744073709551615.json", UINT64_MAX},
      {"bench_18446744073709551616.json", std::nullopt},
      {"bench_.json", std::nullopt},
      {"bench_+.json", std::nullopt},
      {"bench_-5.json", std::nullopt},
      {"bench_5a.json", std::nullopt},
      {"bench_5.JSON", std::nullopt},
      {"Bench_5.json", std::nullopt},
      {"bench_5.json.bak", std::nullopt},
      {"bench_results.json", std::nullopt},
      {"notes.txt", std::nullopt},
      {"bench_5\xff.json", std::nullopt},
      {"bench_ 5.json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dataset_number(c.name), c.number) << c.name;
}

TEST(DatasetLabel, IsThePlainNumber) {
  // The label is built from the number, not from the file name, so "bench_05.json" and
  // "bench_+5.json" would both be labelled "bench_5".
  EXPECT_EQ(dataset_label(5), "bench_5");
  EXPECT_EQ(dataset_label(0), "bench_0");
  EXPECT_EQ(dataset_label(UINT64_MAX), "bench_18446744073709551615");
}

TEST(SortDatasets, AscendingAndStableForEqualNumbers) {
  // Sorting by number gives 1(e), 2(c), 5(b, d, f), 10(a). The three 5s keep their input order b,
  // d, f, which gives "ecbdfa".
  std::vector<Dataset> datasets{
      {10, "bench_10.json", "a"}, {5, "bench_05.json", "b"}, {2, "bench_2.json", "c"},
      {5, "bench_5.json", "d"},   {1, "bench_1.json", "e"},  {5, "bench_+5.json", "f"},
  };
  sort_datasets(datasets);
  std::string order;
  for (const Dataset& dataset : datasets) order += dataset.text;
  EXPECT_EQ(order, "ecbdfa");
}

TEST(DiscoverDatasets, ReadsMatchingFilesInNumberOrder) {
  TempDir dir;
  // Number order puts 10 after 2, where name order would put it before.
  write_text(dir / "bench_10.json", "ten");
  // The file text must come back byte for byte.
  write_text(dir / "bench_2.json", "two \xc3\xa9");
  // An empty file is still a dataset, with empty text.
  write_text(dir / "bench_1.json", "");
  write_text(dir / "bench_results.json", "\xff not read");
  write_text(dir / "notes.txt", "x");
  std::filesystem::create_directory(dir / "sub");
  // A matching name in a subdirectory is ignored, because only the top level is listed.
  write_text(dir / "sub" / "bench_3.json", "nested, not searched");

  const std::vector<Dataset> datasets = discover_datasets(dir.path());
  ASSERT_EQ(datasets.size(), 3u);
  EXPECT_EQ(datasets[0].number, 1u);
  EXPECT_EQ(datasets[0].text, "");
  EXPECT_EQ(datasets[1].number, 2u);
  EXPECT_EQ(datasets[1].text, "two \xc3\xa9");
  EXPECT_EQ(datasets[1].path, dir / "bench_2.json");
  EXPECT_EQ(datasets[2].number, 10u);
  EXPECT_EQ(datasets[2].text, "ten");
}

TEST(DiscoverDatasets, EmptyDirectoryGivesNoDataset) {
  TempDir dir;
  // A directory with no matching file gives an empty result, not an error.
  write_text(dir / "bench_results.json", "{}");
  EXPECT_TRUE(discover_datasets(dir.path()).empty());
}

using DiscoverDatasetsDeathTest = ::testing::Test;

// Each case checks that the run stops with exit code 101 and that the message names the step that
// failed: listing a missing directory, reading content rejected as invalid data, and a directory
// entry whose name matches the pattern.
TEST_F(DiscoverDatasetsDeathTest, StopsOnWhatCannotBeRead) {
  TempDir missing_parent;
  EXPECT_EXIT((void)discover_datasets(missing_parent / "missing"), ::testing::ExitedWithCode(101),
              "^pacelot stopped at src/bin/pacelot/datasets\\.cpp:[0-9]+\n"
              "read data dir: No such file or directory \\(os error 2, not found\\) at \".*/missing\"\n");

  TempDir not_utf8;
  write_text(not_utf8 / "bench_1.json", "{\"a\": \"\xc0\xaf\"}");
  EXPECT_EXIT((void)discover_datasets(not_utf8.path()), ::testing::ExitedWithCode(101),
              "read dataset: .*invalid data.*bench_1\\.json");

  TempDir directory_entry;
  std::filesystem::create_directory(directory_entry / "bench_4.json");
  EXPECT_EXIT((void)discover_datasets(directory_entry.path()), ::testing::ExitedWithCode(101),
              "read dataset: Is a directory");
}

}  // namespace
}  // namespace pacelot
