// Throughput of the backup document read: the typed single-pass read into
// records, the scanner's skip over the same text, and a simdjson DOM parse of
// it for scale. Documents are generated in memory (deterministic); set
// PACELOT_BENCH_DOCUMENT to a backup document file to time that one instead.
//
//   reader_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "domain/backup.h"
#include "json/scanner.h"

namespace {

using mervok_lib::domain::backup::BackupData;

// A small deterministic generator (xorshift), so every run reads the same bytes.
class Random {
 public:
  // Three shift-xor steps on the state. Because the seed is fixed, every process produces the same
  // sequence.
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Returns a value from 0 to bound - 1 by taking the remainder. bound must not be zero.
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  // below(100) is one of 0 to 99, so chance(10) is true for 10 of those 100 values.
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// Fills the 32 non-hyphen places with random hex and leaves '-' at 8, 13, 18 and 23. Place 14 is
// then forced to '4', the version digit of a random UUID.
std::string uuid(Random& random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(36, '-');
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (k == 8 || k == 13 || k == 18 || k == 23) continue;
    text[k] = kHex[random.below(16)];
  }
  text[14] = '4';
  return text;
}

// A decimal as the dataset files hold it: mostly a string, sometimes a number.
std::string decimal(Random& random, int places) {
  // With whole 42 and places 2 this gives 42.07, written bare one time in ten and as the quoted
  // "42.07" otherwise.
  const std::uint64_t whole = random.below(100000);
  std::string digits = std::to_string(whole) + ".";
  for (int k = 0; k < places; ++k) digits += static_cast<char>('0' + random.below(10));
  if (random.chance(10)) return digits;
  return "\"" + digits + "\"";
}

std::string date(Random& random) {
  char text[11];
  // Days run only from 1 to 28, so every year and month pair gives a real date. text holds ten
  // characters plus the NUL.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2025 + static_cast<int>(random.below(2)),
                1 + static_cast<int>(random.below(12)), 1 + static_cast<int>(random.below(28)));
  return text;
}

// Makes one institution and one category, snapshots / 400 + 4 assets in that category (29 for
// 10,000 snapshots, 254 for 100,000), snapshots that each name a randomly chosen asset, and one
// life event. A fresh Random on each call means the same size always yields the same bytes.
std::string generate(std::size_t snapshots) {
  Random random;
  const std::size_t asset_count = snapshots / 400 + 4;
  std::string institution_id = uuid(random);
  std::string category_id = uuid(random);
  std::string text = R"({"version":"1.0.0","timestamp":"2026-07-01T10:00:00+08:00","base_currency":"USD",)";
  text += R"("institutions":[{"id":")" + institution_id +
          R"(","name":"Harbor Savings Bank","institution_type":"bank","icon":null,"sort_order":0,"is_visible":true}],)";
  text += R"("categories":[{"id":")" + category_id + R"(","institution_id":")" + institution_id +
          R"(","name":"Savings","sort_order":0}],)";
  std::string assets = "\"assets\":[";
  std::vector<std::string> asset_ids;
  for (std::size_t k = 0; k < asset_count; ++k) {
    asset_ids.push_back(uuid(random));
    if (k > 0) assets += ",\n";
    assets += R"({"id":")" + asset_ids.back() + R"(","category_id":")" + category_id + R"(","name":"Bench Asset )" +
              std::to_string(k) +
              R"(","currency":"USD","current_quantity":12.5,"current_unit_price":101.25,"current_market_value":1265.625,)"
              R"("current_base_market_value":1265.625,"status":"active","nature":"asset","liquidity":"high","risk":"medium",)"
              R"("tags":["core","growth"],"attributes":null,"adjusted_cost_basis":1000.0,"realized_pnl":0.0,)"
              R"("cumulative_invested":1000.0,"cumulative_withdrawn":0.0,"last_snapshot_value":1200.5,)"
              R"("last_snapshot_time":"2026-05-01","latest_snapshot_time":"2026-06-01","created_at":null})";
  }
  text += assets + "],\n\"snapshots\":[\n";
  for (std::size_t k = 0; k < snapshots; ++k) {
    // Snapshots are joined with ",\n", so the text runs over many lines rather than one.
    if (k > 0) text += ",\n";
    // The same day serves as snapshot_date and as the date part of created_at and updated_at.
    const std::string day = date(random);
    text += R"({"id":")" + uuid(random) + R"(","asset_id":")" + asset_ids[random.below(asset_count)] +
            R"(","snapshot_date":")" + day + R"(","quantity":)" + decimal(random, 4) + R"(,"unit_price":)" +
            decimal(random, 4) + R"(,"amount":)" + decimal(random, 2) + R"(,"currency":"USD","exchange_rate":"1",)";
    if (random.chance(10)) text += R"("note":"monthly statement",)";
    text += R"("created_at":")" + day + R"( 10:00:00","updated_at":")" + day + R"( 10:00:00"})";
  }
  text += "\n],\n\"life_events\":[{\"id\":\"" + uuid(random) +
          R"(","event_date":"2025-06-01","title":"Moved","description":null,"created_at":"2025-06-01T08:30:00+08:00","updated_at":"2025-06-01T08:30:00Z"}]})";
  return text;
}

// One document per size, made once.
const std::string& document(std::size_t snapshots) {
  // Caches one text per size. Nodes in a std::map stay put when others are added, so the
  // references returned stay valid for the whole run. When PACELOT_BENCH_DOCUMENT is set, each
  // size key holds its own copy of that one file.
  static std::map<std::size_t, std::string> documents;
  auto found = documents.find(snapshots);
  if (found != documents.end()) return found->second;
  std::string text;
  if (const char* path = std::getenv("PACELOT_BENCH_DOCUMENT")) {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    text = generate(snapshots);
  }
  return documents.emplace(snapshots, std::move(text)).first->second;
}

void typed_read(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  // Reads the text once before timing, so a document that fails is reported and skipped rather
  // than timed as failing reads.
  if (auto check = BackupData::from_json(text); !check) {
    state.SkipWithError(check.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    auto read = BackupData::from_json(text);
    benchmark::DoNotOptimize(read);
  }
  // Bytes counted as iterations times document size make the report show throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void scanner_skip(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The scanner is built inside the loop, so its construction is part of each timed pass.
    // skip_value walks the whole top-level value, and its result is not checked.
    mervok_lib::json::Scanner scanner(text);
    bool ok = scanner.skip_value();
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void simdjson_dom(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  // The padded copy that simdjson needs is made once, outside the timed loop. The parser is
  // reused, so its buffers are allocated on the first parse and reused afterwards.
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    const auto error = parser.parse(padded).get(root);
    // A parse error ends the benchmark with simdjson's message.
    if (error != simdjson::SUCCESS) {
      state.SkipWithError(simdjson::error_message(error));
      return;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Each reader is timed at 10,000 and 100,000 snapshots and reported in milliseconds.
BENCHMARK(typed_read)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(scanner_skip)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(simdjson_dom)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
