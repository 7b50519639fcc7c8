/*
 * Tests for the benchmark runner's argument handling. parse_count's number syntax is checked
 * first, then parse_arguments: its defaults, how it reads flags and values, and its one failure, a
 * flag with nothing after it. default_db_dir and results_parent are covered too. Each table test
 * streams the failing input with its expectation, so one bad case does not hide the others.
 */
#include "bin/pacelot/args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pacelot {
namespace {

// Passes a fixed default database directory, so tests can tell the caller's default apart from a
// --db-dir value.
std::expected<Settings, std::string> parse(std::vector<std::string_view> args) {
  return parse_arguments(args, "/tmp/default_db");
}

// Leading zeros are accepted, even in front of UINT64_MAX, and so is a single leading plus. A bare
// sign, any minus, surrounding spaces, decimal points, exponents, hex and a value one past
// UINT64_MAX each give nullopt.
TEST(ParseCount, AcceptsOnlyAnOptionalPlusAndDigitsThatFit) {
  struct Case {
    std::string_view text;
    // nullopt means parse_count has to reject the text.
    std::optional<std::uint64_t> count;
  };
  const Case cases[] = {
      {"0", 0},
      {"5", 5},
      {"+12", 12},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"00018446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"x", std::nullopt},
  };
  // The text is printed in quotes so that the empty and space-padded cases can be told apart in a
  // failure message.
  for (const Case& c : cases) EXPECT_EQ(parse_count(c.text), c.count) << '"' << c.text << '"';
}

TEST(ParseArguments, NoArgumentsGiveEveryDefault) {
  // An empty argument list still succeeds. db_dir is the value passed in by parse, and every other
  // field takes the parser's own default: 5 runs and no scenario.
  const auto settings = parse({});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->data_dir, "../scripts/bench/out");
  EXPECT_EQ(settings->out, "../scripts/bench/out/bench_results.json");
  EXPECT_EQ(settings->db_dir, "/tmp/default_db");
  EXPECT_EQ(settings->runs, 5u);
  EXPECT_EQ(settings->scenario, std::nullopt);
}

TEST(ParseArguments, DefaultDbDirIsInTheTemporaryDirectory) {
  // This default is built from the system temporary directory. It does not depend on the default
  // that parse supplies.
  EXPECT_EQ(default_db_dir(), std::filesystem::temp_directory_path() / "mervok_bench");
}

// A bad --runs value never makes parsing fail; runs just falls back to 5. The "--runs=3" form is
// not recognised, so runs stays 5. An explicit 0 is kept.
TEST(ParseArguments, RunCountCases) {
  struct Case {
    std::vector<std::string_view> args;
    std::uint64_t runs;
  };
  const Case cases[] = {
      {{"--runs", "0"}, 0},
      {{"--runs", "+12"}, 12},
      {{"--runs", "3"}, 3},
      {{"--runs", "3", "--runs", "x"}, 5},  // a bad later value resets, it does not keep 3
      {{"--runs", "x", "--runs", "3"}, 3},
      {{"--runs", ""}, 5},
      {{"--runs", "-1"}, 5},
      {{"--runs", "18446744073709551616"}, 5},
      {{"--runs=3"}, 5},
  };
  for (const Case& c : cases) {
    const auto settings = parse(c.args);
    ASSERT_TRUE(settings);
    std::string shown;
    // Each argument is bracketed, so an empty one still shows up in the failure message.
    for (std::string_view arg : c.args) shown += "[" + std::string(arg) + "]";
    EXPECT_EQ(settings->runs, c.runs) << shown;
  }
}

TEST(ParseArguments, EveryFlagTakesTheNextArgumentAsItIs) {
  // "--db-dir" consumes "--runs" as its value, so runs keeps its default of 5. "--scenario" is
  // then read as a flag in its own right.
  const auto settings = parse({"--data-dir", "d", "--out", "o.json", "--db-dir", "--runs", "--scenario", "search"});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->data_dir, "d");
  EXPECT_EQ(settings->out, "o.json");
  EXPECT_EQ(settings->db_dir, "--runs");  // a value that looks like a flag is still the value
  EXPECT_EQ(settings->runs, 5u);
  EXPECT_EQ(settings->scenario, "search");
}

TEST(ParseArguments, LastFlagWinsAndUnknownArgumentsAreSkipped) {
  // "stray", "--out=x.json", "-o" and "--Runs" are not flags, and neither are the words after
  // them. Matching is exact and case-sensitive, so out and runs keep their defaults, and the later
  // --scenario wins.
  const auto settings =
      parse({"--scenario", "timeline", "stray", "--out=x.json", "-o", "x.json", "--Runs", "1", "--scenario", "search"});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->scenario, "search");
  EXPECT_EQ(settings->out, "../scripts/bench/out/bench_results.json");
  EXPECT_EQ(settings->runs, 5u);
  const auto empty_key = parse({"--scenario", ""});
  ASSERT_TRUE(empty_key);
  EXPECT_EQ(empty_key->scenario, "");  // given but empty is not absent
}

TEST(ParseArguments, FlagWithoutValueFails) {
  for (std::string_view flag : {"--data-dir", "--out", "--db-dir", "--runs", "--scenario"}) {
    // The earlier "--runs 2" parses fine, yet a trailing flag with no value still fails the whole
    // call with a fixed message.
    const auto settings = parse({"--runs", "2", flag});
    ASSERT_FALSE(settings) << flag;
    EXPECT_EQ(settings.error(), "missing value for " + std::string(flag));
  }
  // A flag consumed as another flag's value is not itself missing a value.
  EXPECT_TRUE(parse({"--out", "--runs"}));
}

// An empty path and "/" both give ".". A bare file name gives the empty string, and a trailing
// slash drops the last component, so "a/b/" gives "a".
TEST(ResultsParent, CoversEmptyRootBareNameAndNestedPaths) {
  struct Case {
    std::string_view out;
    std::string_view parent;
  };
  const Case cases[] = {
      {"", "."},
      {"/", "."},
      {"results.json", ""},
      {"./results.json", "."},
      {"a/b/results.json", "a/b"},
      {"/abs/results.json", "/abs"},
      {"/results.json", "/"},
      {"a/b/", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(results_parent(c.out), c.parent) << '"' << c.out << '"';
}

}  // namespace
}  // namespace pacelot
