/*
 * Tests the JSON writer: append_quoted's escaping, and to_compact and to_pretty on scalars,
 * containers and a full nested document. Expected outputs are literal strings, so any change of
 * spacing, key order or number form fails a test.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json/value.h"

namespace mervok_lib::json {
namespace {

// append_quoted appends to its first argument, so starting from an empty string leaves just the
// quoted text.
std::string quote(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

TEST(AppendQuotedTest, Escapes) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir)", R"("C:\\dir")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.want;
}

TEST(WriterTest, ScalarsInBothLayouts) {
  struct Case {
    Value in;
    std::string want;
  };
  // Scalars print the same in both layouts. Doubles always carry a fraction or an exponent (0.0,
  // 2.5e-7), both 64-bit integer limits print exactly, and NaN is written as null.
  const std::vector<Case> cases = {
      {Value(), "null"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(-42), "-42"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Value(0.0), "0.0"},
      {Value(2.5e-7), "2.5e-7"},
      {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Value("x\"y"), R"("x\"y")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact(c.in), c.want) << c.want;
    EXPECT_EQ(to_pretty(c.in), c.want) << c.want;
  }
}

TEST(WriterTest, CompactHasNoWhitespaceAndSortsKeys) {
  const Value doc(Object{
      {"b", Value(Array{Value(1), Value(2.0), Value()})},
      {"a", Value(Object{{"k", Value("v")}})},
      {"c", Value(Array{})},
      {"d", Value(Object{})},
  });
  // Keys come out sorted whatever the construction order, with no spaces anywhere. The double 2.0
  // keeps its fraction.
  EXPECT_EQ(to_compact(doc), R"({"a":{"k":"v"},"b":[1,2.0,null],"c":[],"d":{}})");
}

TEST(WriterTest, PrettyEmptyContainersStayOnTheirKeysLine) {
  EXPECT_EQ(to_pretty(Value(Array{})), "[]");
  EXPECT_EQ(to_pretty(Value(Object{})), "{}");
  const Value doc(Object{{"meta", Value(Object{})}, {"results", Value(Array{})}});
  // An empty array or object is written inline even as a member value, never opened onto lines of
  // its own.
  EXPECT_EQ(to_pretty(doc), "{\n  \"meta\": {},\n  \"results\": []\n}");
}

TEST(WriterTest, PrettyResultsDocumentExample) {
  const Value run0(Object{{"run_index", Value(std::uint64_t{0})}, {"ms", Value(41.5)}});
  const Value run1(Object{{"run_index", Value(std::uint64_t{1})}, {"ms", Value(39.0)}});
  const Value result(Object{
      {"scenario", Value("bulk_import")},
      {"dataset", Value("bench_1")},
      {"parameter", Value("1200 snapshots")},
      {"runs", Value(Array{run0, run1})},
      {"median_ms", Value(40.25)},
      {"min_ms", Value(39.0)},
      {"max_ms", Value(41.5)},
      {"sanity", Value(Object{{"imported_snapshots", Value(std::uint64_t{1200})},
                              {"imported_assets", Value(std::uint64_t{40})}})},
  });
  const Value doc(Object{
      {"results", Value(Array{result})},
      {"meta", Value(Object{{"generated_at", Value("2026-12-10T16:20:01.250+00:00")},
                            {"runs_per_scenario", Value(std::uint64_t{2})},
                            {"machine", Value("macos")},
                            {"arch", Value("x86_64")}})},
  });
  // Pretty layout: a two-space indent per level and `: ` after each key. Each member or item sits
  // on its own line, keys are sorted at every depth, and each closing bracket sits on its own line
  // at its parent's indent.
  const std::string want = R"({
  "meta": {
    "arch": "x86_64",
    "generated_at": "2026-12-10T16:20:01.250+00:00",
    "machine": "macos",
    "runs_per_scenario": 2
  },
  "results": [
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
  EXPECT_EQ(to_pretty(doc), want);
}

}  // namespace
}  // namespace mervok_lib::json
