// End-to-end runs of the built runner over datasets written by the tests,
// plus the driver's two pure helpers.

#include "bin/pacelot/driver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bin/pacelot/temp_dir.h"
#include "json/reader.h"
#include "json/writer.h"

namespace pacelot {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// ---------------------------------------------------------------------------
// The sample portfolio. Everything the sanity checks expect is worked out
// from these tables in the tests, not by the runner's code.

struct InstitutionRow {
  const char* id;
  const char* name;
};
struct CategoryRow {
  const char* id;
  const char* institution_id;
};
struct AssetRow {
  const char* id;
  const char* category_id;
  const char* name;
  const char* currency;
  const char* status;
  const char* nature;
  const char* tags;  // JSON array text
};
// Numeric fields are kept as text and are written into the backup as JSON strings.
struct SnapshotRow {
  const char* asset_id;
  const char* date;
  const char* quantity;
  const char* unit_price;
  const char* amount;
  const char* rate;
};

// The IDs have a fixed shape, with a leading digit for each kind: 1 for institutions, 2 for
// categories, 3 for assets. backup_json numbers the snapshot IDs under prefix 4.
constexpr const char* kBank = "10000000-0000-4000-8000-000000000001";
constexpr const char* kWallet = "10000000-0000-4000-8000-000000000002";
constexpr const char* kCash = "20000000-0000-4000-8000-000000000001";
constexpr const char* kEmptyCategory = "20000000-0000-4000-8000-000000000002";
constexpr const char* kFunds = "20000000-0000-4000-8000-000000000003";
constexpr const char* kA1 = "30000000-0000-4000-8000-000000000001";
constexpr const char* kA2 = "30000000-0000-4000-8000-000000000002";
constexpr const char* kA3 = "30000000-0000-4000-8000-000000000003";
constexpr const char* kA4 = "30000000-0000-4000-8000-000000000004";
constexpr const char* kA5 = "30000000-0000-4000-8000-000000000005";
constexpr const char* kA6 = "30000000-0000-4000-8000-000000000006";
constexpr const char* kA7 = "30000000-0000-4000-8000-000000000007";
constexpr const char* kA8 = "30000000-0000-4000-8000-000000000008";

// Two institutions, the second without categories; three categories holding
// 2, 0 and 6 assets.
const std::vector<InstitutionRow> kInstitutions{{kBank, "Bank"}, {kWallet, "Wallet"}};
const std::vector<CategoryRow> kCategories{{kCash, kBank}, {kEmptyCategory, kBank}, {kFunds, kBank}};
// Rows that drive the search expectations. "Bench Asset" matches A1, A2, A4, A6 and the lowercase
// A3, giving 5 hits. "00042" matches A2 through its tag text and A4 through its name, giving 2.
// "Bench Asset 0001" matches only A1, giving 1.
const std::vector<AssetRow> kAssets{
    {kA1, kCash, "Bench Asset 0001", "USD", "active", "asset", "[]"},
    {kA2, kCash, "Bench Asset 0002", "EUR", "active", "asset", R"(["x00042"])"},
    {kA3, kFunds, "bench asset 0003", "USD", "active", "liability", "[]"},
    {kA4, kFunds, "Bench Asset 00042", "USD", "active", "asset", "[]"},  // no snapshot
    {kA5, kFunds, "Savings", "usd", "hidden", "asset", "[]"},
    {kA6, kFunds, "Bench Asset 0006", "USD", "active", "asset", "[]"},  // sold out
    {kA7, kFunds, "Zero Price", "GBP", "active", "asset", "[]"},
    {kA8, kFunds, "No Root", "USD", "active", "asset", "[]"},  // sold out, its flows fit no rate
};
// 16 snapshots over 15 distinct dates, since 2026-03-01 appears twice. A6 and A8 end with quantity
// 0, and A7's only snapshot has price 0. A1 has three snapshots from 2026-03-01 to 2026-07-01
// inclusive.
const std::vector<SnapshotRow> kSnapshots{
    {kA1, "2026-01-15", "10", "100", "1000", "1"},  {kA1, "2026-03-01", "10", "120", "1200", "1"},
    {kA1, "2026-05-10", "15", "120", "1800", "1"},  {kA1, "2026-07-01", "15", "130", "1950", "1"},
    {kA1, "2026-08-01", "15", "140", "2100", "1"},  {kA2, "2026-02-01", "100", "1", "100", "1.1"},
    {kA2, "2026-04-01", "100", "1.5", "150", "1.1"}, {kA3, "2026-03-01", "1", "500", "500", "1"},
    {kA5, "2026-06-01", "50", "2", "100", "1"},     {kA6, "2026-01-10", "5", "10", "50", "1"},
    {kA6, "2026-02-10", "0", "12", "0", "1"},       {kA7, "2026-04-15", "3", "0", "0", "1.3"},
    {kA8, "2021-01-01", "1", "100", "100", "1"},    {kA8, "2022-01-01", "0", "250", "0", "1"},
    {kA8, "2023-01-01", "1", "200", "200", "1"},    {kA8, "2024-01-01", "0", "0", "0", "1"},
};

// Quotes and escapes the text through the JSON writer, so every value goes in as a JSON string.
std::string json_text(std::string_view text) {
  std::string out;
  mervok_lib::json::append_quoted(out, text);
  return out;
}

// Builds the backup document text from the row tables. sort_order is each row's index, and the
// header fields are fixed.
std::string backup_json(const std::vector<InstitutionRow>& institutions, const std::vector<CategoryRow>& categories,
                        const std::vector<AssetRow>& assets, const std::vector<SnapshotRow>& snapshots) {
  std::string out = R"({"version": "1.0", "timestamp": "2026-12-01T00:00:00Z", "base_currency": "USD",)";
  out += "\n\"institutions\": [";
  for (std::size_t i = 0; i < institutions.size(); ++i) {
    if (i) out += ",";
    out += "\n {\"id\": " + json_text(institutions[i].id) + ", \"name\": " + json_text(institutions[i].name) +
           R"(, "institution_type": "bank", "sort_order": )" + std::to_string(i) + R"(, "is_visible": true})";
  }
  out += "],\n\"categories\": [";
  for (std::size_t i = 0; i < categories.size(); ++i) {
    if (i) out += ",";
    out += "\n {\"id\": " + json_text(categories[i].id) + ", \"institution_id\": " + json_text(categories[i].institution_id) +
           R"(, "name": "c", "sort_order": )" + std::to_string(i) + "}";
  }
  out += "],\n\"assets\": [";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const AssetRow& a = assets[i];
    if (i) out += ",";
    // The position fields are deliberately wrong: the import recalculates
    // them from the snapshots.
    out += "\n {\"id\": " + json_text(a.id) + ", \"category_id\": " + json_text(a.category_id) + ", \"name\": " +
           json_text(a.name) + ", \"currency\": " + json_text(a.currency) +
           R"(, "current_quantity": 99, "current_unit_price": 99, "current_market_value": 9801, "status": )" +
           json_text(a.status) + ", \"nature\": " + json_text(a.nature) +
           R"(, "liquidity": "high", "risk": "medium", "tags": )" + a.tags + "}";
  }
  out += "],\n\"snapshots\": [";
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    const SnapshotRow& s = snapshots[i];
    const std::string number = std::to_string(i + 1);
    // Snapshot IDs count from 1 and are zero-padded to 12 digits. For example, i = 9 gives "10"
    // padded with ten zeros.
    const std::string id = "40000000-0000-4000-8000-" + std::string(12 - number.size(), '0') + number;
    if (i) out += ",";
    out += "\n {\"id\": " + json_text(id) + ", \"asset_id\": " + json_text(s.asset_id) + ", \"snapshot_date\": " +
           json_text(s.date) + ", \"quantity\": " + json_text(s.quantity) + ", \"unit_price\": " + json_text(s.unit_price) +
           ", \"amount\": " + json_text(s.amount) + R"(, "currency": "USD", "exchange_rate": )" + json_text(s.rate) +
           R"(, "created_at": "x", "updated_at": "x"})";
  }
  // The document always ends with an empty life_events list.
  out += "],\n\"life_events\": []}\n";
  return out;
}

std::string sample_json() { return backup_json(kInstitutions, kCategories, kAssets, kSnapshots); }

// ---------------------------------------------------------------------------
// Running the binary.

struct Outcome {
  // Stays -1 unless the runner exited normally.
  int status = -1;
  std::string out;
  std::string err;
};

// Single quotes keep each temporary path as one shell word.
std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

// Each test gets its own temporary directory. SetUp creates the data and db subdirectories, but
// not "out", which holds the results file.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(data_dir());
    std::filesystem::create_directories(db_dir());
  }

  std::filesystem::path data_dir() const { return dir_ / "data"; }
  std::filesystem::path db_dir() const { return dir_ / "db"; }
  std::filesystem::path results_file() const { return dir_ / "out" / "results.json"; }

  void add_dataset(const std::string& file_name, const std::string& text) const {
    write_text(data_dir() / file_name, text);
  }

  // runs is spliced into the command unquoted, while extra arguments are quoted. stdout and stderr
  // go to files that are read back after the command. std::system returns a wait status, which is
  // decoded with WIFEXITED and WEXITSTATUS.
  Outcome run(const std::string& runs, const std::vector<std::string>& extra = {}) const {
    std::string command = shell_quoted(PACELOT_BINARY) + " --data-dir " + shell_quoted(data_dir().string()) +
                          " --db-dir " + shell_quoted(db_dir().string()) + " --out " +
                          shell_quoted(results_file().string()) + " --runs " + runs;
    for (const std::string& arg : extra) command += " " + shell_quoted(arg);
    command += " >" + shell_quoted((dir_ / "stdout").string()) + " 2>" + shell_quoted((dir_ / "stderr").string());
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = read_text(dir_ / "stdout");
    outcome.err = read_text(dir_ / "stderr");
    return outcome;
  }

  // Lists the database directory, so tests can check which database files the runner left behind.
  std::vector<std::string> db_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(db_dir())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
};

// If stdout is not valid JSON, the test records a failure and an empty array is returned. Later
// size checks then fail instead of dereferencing an empty result.
mervok_lib::json::Array results_of(const Outcome& outcome) {
  auto document = mervok_lib::json::parse_value(outcome.out);
  EXPECT_TRUE(document.has_value()) << outcome.out;
  if (!document) return {};
  return document->as_object().at("results").as_array();
}

std::vector<std::string> names_of(const mervok_lib::json::Array& results) {
  std::vector<std::string> names;
  for (const auto& result : results) names.push_back(result.as_object().at("scenario").as_string());
  return names;
}

// Compact JSON of a member, or "<absent>" when the key is missing. This keeps a missing key
// distinct from an explicit null such as min_ms.
std::string member_text(const mervok_lib::json::Value& result, const std::string& key) {
  const auto& object = result.as_object();
  const auto found = object.find(key);
  return found == object.end() ? "<absent>" : mervok_lib::json::to_compact(found->second);
}

// Scenarios in the order the runner emits them. ScenarioKeySelectsExactlyItsGroup slices this list
// by index, so the order matters.
const std::vector<std::string> kAllScenarios{
    "bulk_import",
    "report_timeline_full",
    "report_timeline_filtered",
    "report_portfolio_summary",
    "report_timeline_mcp_ranged",
    "search_keyword_hit_prefix",
    "search_keyword_hit_rare",
    "search_keyword_miss",
    "search_keyword_broad",
    "search_range_snapshots",
    "asset_tree_fanout",
    "xirr_all_assets",
};

bool contains_ignoring_ascii_case(std::string haystack, std::string needle) {
  // The cast to unsigned char keeps std::tolower away from negative char values, which it is not
  // defined for.
  auto lower = [](std::string& text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  lower(haystack);
  lower(needle);
  return haystack.find(needle) != std::string::npos;
}

// Works out the expected search hits from the tables. An asset counts once if its name or its tag
// text contains the keyword, ignoring ASCII case. Tags are raw JSON text, so "00042" finds A2
// through "x00042".
std::string hits(const std::string& keyword) {
  std::size_t count = 0;
  for (const AssetRow& asset : kAssets) {
    if (contains_ignoring_ascii_case(asset.name, keyword) || contains_ignoring_ascii_case(asset.tags, keyword)) {
      ++count;
    }
  }
  return R"({"hits":)" + std::to_string(count) + "}";
}

// ---------------------------------------------------------------------------

TEST_F(RunnerTest, EveryScenarioInOrderWithItsParameterAndSanity) {
  add_dataset("bench_7.json", sample_json());
  // Two runs over one dataset, labelled from its number 7. stderr must hold exactly one progress
  // line per scenario and then the results line.
  const Outcome outcome = run("2");
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  const auto results = results_of(outcome);
  ASSERT_EQ(names_of(results), kAllScenarios);

  std::string progress;
  for (const std::string& name : kAllScenarios) progress += "[done] " + name + " bench_7\n";
  EXPECT_EQ(outcome.err, progress + "Results written to " + results_file().string() + "\n");

  // 16 snapshots share 15 distinct dates, so the full timeline expects 15 points.
  std::set<std::string> dates;
  std::size_t in_range = 0;
  for (const SnapshotRow& s : kSnapshots) {
    dates.insert(s.date);
    // A1 ends with the largest market value (15 x 140).
    if (std::string(s.asset_id) == kA1 && std::string(s.date) >= "2026-03-01" && std::string(s.date) <= "2026-07-01") {
      ++in_range;
    }
  }
  // "16 snapshots": one for each quoted snapshot_date key in the sample text.
  const std::string counted = "\"" + std::to_string(kSnapshots.size()) + " snapshots\"";
  struct Expected {
    std::string parameter;
    std::string sanity;
  };
  // The asset tree walk expects 1 + 2 + 3 = 6 calls: presumably one top-level call, one per
  // institution and one per category.
  const Expected expected[] = {
      {counted, R"({"imported_assets":)" + std::to_string(kAssets.size()) + R"(,"imported_snapshots":)" +
                    std::to_string(kSnapshots.size()) + "}"},
      {counted, R"({"points":)" + std::to_string(dates.size()) + "}"},
      {counted, "<absent>"},
      // Active after recalculation: A1 (15 x 140), A2 (100 x 1.5), A7 (3 x 0)
      // and the liability A3 (1 x 500); A4, A6 and A8 end flat and archived,
      // A5 is hidden.
      {counted, R"({"net_worth":1750.0,"total_assets":2250.0,"total_liabilities":500.0})"},
      {counted, "<absent>"},
      {R"("keyword=\"Bench Asset 0001\"")", hits("Bench Asset 0001")},
      {R"("keyword=\"00042\"")", hits("00042")},
      {R"("keyword=\"zzz_no_such_keyword\"")", R"({"hits":0})"},
      {R"("keyword=\"Bench Asset\"")", hits("Bench Asset")},
      {R"("single asset, 2026-03-01..2026-07-01")", R"({"rows":)" + std::to_string(in_range) + "}"},
      {counted, R"({"ipc_calls":)" + std::to_string(1 + kInstitutions.size() + kCategories.size()) +
                    R"(,"total_assets_seen":)" + std::to_string(kAssets.size()) + "}"},
      // A4 has no snapshot; A7's only flow is worth 0 (a price of 0) and it
      // has no market value: neither has a rate. The other six each have a
      // purchase and a sale or a market value; A8's -100, +250, -200 (and a
      // sale at 0) fit no rate, and a rate that is not a number still counts.
      {counted, R"({"assets":)" + std::to_string(kAssets.size()) + R"(,"xirr_solved":6})"},
  };
  // Every scenario must carry the dataset label, and run indices start at 0, so the second run is
  // 1.
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& result = results[i];
    SCOPED_TRACE(kAllScenarios[i]);
    EXPECT_EQ(member_text(result, "dataset"), R"("bench_7")");
    EXPECT_EQ(member_text(result, "parameter"), expected[i].parameter);
    EXPECT_EQ(member_text(result, "sanity"), expected[i].sanity);
    const auto& runs = result.as_object().at("runs").as_array();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(member_text(runs[1], "run_index"), "1");
  }
  // A successful run leaves no database files behind.
  EXPECT_TRUE(db_files().empty());
}

// With zero runs every scenario still reports. Scenarios whose sanity comes from a first run have
// none, those taken from the last run report zeros, runs is an empty array and min_ms is null.
TEST_F(RunnerTest, ZeroRunsStillMakesEveryResultAndEveryDatabase) {
  add_dataset("bench_1.json", sample_json());
  const Outcome outcome = run("0");
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  const auto results = results_of(outcome);
  ASSERT_EQ(names_of(results), kAllScenarios);
  // First-run sanity is absent, last-run sanity holds zeros.
  const std::string sanity[] = {
      "<absent>",       R"({"points":0})", "<absent>",     "<absent>",
      "<absent>",       R"({"hits":0})",   R"({"hits":0})", R"({"hits":0})",
      R"({"hits":0})", R"({"rows":0})",   "<absent>",     R"({"assets":0,"xirr_solved":0})",
  };
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(kAllScenarios[i]);
    EXPECT_EQ(member_text(results[i], "sanity"), sanity[i]);
    EXPECT_EQ(member_text(results[i], "runs"), "[]");
    EXPECT_EQ(member_text(results[i], "min_ms"), "null");
  }
  EXPECT_TRUE(db_files().empty());
}

TEST_F(RunnerTest, ScenarioKeySelectsExactlyItsGroup) {
  add_dataset("bench_1.json", sample_json());
  // Returns count scenario names starting at index first: "timeline" is indices 1 to 4, "search"
  // is 5 to 9.
  const auto from = [](std::size_t first, std::size_t count) {
    return std::vector<std::string>(kAllScenarios.begin() + static_cast<std::ptrdiff_t>(first),
                                    kAllScenarios.begin() + static_cast<std::ptrdiff_t>(first + count));
  };
  struct Case {
    std::string key;
    std::vector<std::string> scenarios;
  };
  // Keys are exact and case-sensitive. An unknown key still exits with 0 and gives an empty result
  // list.
  const Case cases[] = {
      {"import", from(0, 1)},    {"timeline", from(1, 4)}, {"search", from(5, 5)},
      {"asset_tree", from(10, 1)}, {"xirr", from(11, 1)},   {"Timeline", {}},
      {"asset-tree", {}},          {"imports", {}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run("1", {"--scenario", c.key});
    ASSERT_EQ(outcome.status, 0) << c.key << "\n" << outcome.err;
    EXPECT_EQ(names_of(results_of(outcome)), c.scenarios) << c.key;
    EXPECT_TRUE(db_files().empty()) << c.key;
  }
}

TEST_F(RunnerTest, DatasetThatDoesNotImport) {
  // Not a backup document, and a category whose institution is missing.
  const std::string orphan = backup_json({}, {{kCash, kBank}}, {}, {});
  for (const std::string& text : {std::string("{}"), orphan}) {
    add_dataset("bench_4.json", text);
    SCOPED_TRACE(text);

    const Outcome imported = run("2");
    // A failed import exits with 3, prints nothing on stdout and names the first run in the
    // message.
    EXPECT_EQ(imported.status, 3) << imported.err;
    EXPECT_EQ(imported.err.rfind("import run 0 failed: ", 0), 0u) << imported.err;
    EXPECT_EQ(imported.out, "");
    // A failed import leaves its file for a look.
    EXPECT_EQ(db_files(), std::vector<std::string>{"bench_import_4.db"});
    std::filesystem::remove(db_dir() / "bench_import_4.db");

    // The XIRR group seeds its own read database from the same text and stops with 101 when that
    // fails.
    const Outcome seeded = run("2", {"--scenario", "xirr"});
    EXPECT_EQ(seeded.status, 101) << seeded.err;
    EXPECT_NE(seeded.err.find("\nseed read db: "), std::string::npos) << seeded.err;
    EXPECT_EQ(seeded.out, "");
    // std::filesystem::remove returns false rather than throwing when the file is absent, so this
    // works whether or not the runner left the file.
    std::filesystem::remove(db_dir() / "bench_read_4.db");
  }
  // The stderr file holds only the last command's output, which comes from the orphan document.
  EXPECT_NE(read_text(dir_ / "stderr").find("seed read db: Failed to create category"), std::string::npos);
}

TEST_F(RunnerTest, EmptyAssetTableStopsWhereAnAssetIsNeeded) {
  // The sample institutions and categories, with no assets and no snapshots.
  add_dataset("bench_1.json", backup_json(kInstitutions, kCategories, {}, {}));

  // The full timeline finishes. The filtered timeline then needs an asset ID and stops the
  // process.
  const Outcome timeline = run("1", {"--scenario", "timeline"});
  EXPECT_EQ(timeline.status, 101);
  EXPECT_NE(timeline.err.find("[done] report_timeline_full bench_1\n"), std::string::npos) << timeline.err;
  EXPECT_NE(timeline.err.find("report_timeline_filtered needs at least one asset id"), std::string::npos)
      << timeline.err;
  EXPECT_EQ(timeline.err.find("[done] report_timeline_filtered"), std::string::npos) << timeline.err;

  // With zero runs the search group still completes the broad keyword scenario, then stops on an
  // empty query result.
  const Outcome search = run("0", {"--scenario", "search"});
  EXPECT_EQ(search.status, 101);
  EXPECT_NE(search.err.find("[done] search_keyword_broad bench_1\n"), std::string::npos) << search.err;
  EXPECT_NE(search.err.find("Query returned no rows"), std::string::npos) << search.err;

  // The tree walk and the XIRR group need no asset.
  const Outcome rest = run("1", {"--scenario", "asset_tree"});
  ASSERT_EQ(rest.status, 0) << rest.err;
  // The tree walk still makes 6 calls over two institutions and three categories, and sees no
  // asset.
  EXPECT_EQ(member_text(results_of(rest).at(0), "sanity"), R"({"ipc_calls":6,"total_assets_seen":0})");
}

// snapshot_count_text counts non-overlapping occurrences of the key with its quotes. The result is
// always "<n> snapshots", with no singular form.
TEST(SnapshotCountText, CountsTheQuotedKeyOnly) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", "0 snapshots"},
      {R"({"snapshots": []})", "0 snapshots"},
      {R"([{"snapshot_date": 1}])", "1 snapshots"},
      // Without its quotes the key does not count, and a quote shared by two
      // neighbours counts once: the matches do not overlap.
      {R"(snapshot_date "snapshot_date""snapshot_date"snapshot_date")", "2 snapshots"},
      {R"("snapshot_date"snapshot_date")", "1 snapshots"},
  };
  // In the fourth case the first bare key is skipped, the next two quoted keys match, and the
  // closing quote of the second is used up. The final bare key therefore has no opening quote,
  // giving 2.
  for (const Case& c : cases) EXPECT_EQ(snapshot_count_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace pacelot
