// The floor under the import: the least time any implementation could take
// for one dataset, measured as the raw SQL work of one import plus a DOM parse
// of the text by a SIMD JSON parser. The benchmark script divides the
// library's "bulk_import" median by the sum of the two.
//
// usage: pacelot_floor <bench_N.json> [--runs N] [--db FILE] [--check]
// Prints one line of JSON:
//   {"dataset":..., "bytes":..., "snapshots":..., "assets":..., "runs":N,
//    "sql_ms":..., "sql_first_ms":..., "sql_reimport_ms":..., "simdjson_ms":...,
//    "rows_read":...}
// sql_ms is the median over the N runs on one freshly migrated file, made like
// the runner's: run 0 imports into the empty file, every later run first
// clears what the run before it wrote. sql_first_ms is run 0 alone and
// sql_reimport_ms the median of the others (0 when N is 1). rows_read counts
// the rows the recalculation read in the last run: every asset and each of its
// stored snapshots.
//
// --check also imports the document once through the library into a second
// file and compares the two portfolios (every column but the times the
// database sets); a difference is printed and the exit status is 1. The line
// then ends with "check":"same".

#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "domain/backup.h"
#include "infra/db/connection.h"
#include "infra/db/schema.h"
#include "service/data_service.h"
#include "check.h"
#include "raw_import.h"
#include "rows.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  fs::path dataset;
  fs::path db_file;
  int runs = 5;
  bool check = false;
};

std::optional<Options> parse_args(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--runs" || arg == "--db") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (arg == "--db") {
        options.db_file = value;
        continue;
      }
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), options.runs);
      if (ec != std::errc() || end != value.data() + value.size() || options.runs < 1) return std::nullopt;
    } else if (arg == "--check") {
      options.check = true;
    } else if (options.dataset.empty() && !arg.starts_with("--")) {
      options.dataset = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.dataset.empty()) return std::nullopt;
  if (options.db_file.empty()) {
    options.db_file = fs::temp_directory_path() / ("pacelot_floor_" + std::to_string(::getpid()) + ".db");
  }
  return options;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// As the runner computes it: the middle value, or half the sum of the two
// middle values for an even count; 0 for none.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

void remove_db(const fs::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(file.string() + suffix, ignored);
}

bool migrate(const fs::path& file) {
  remove_db(file);
  auto connection = mervok_lib::infra::db::Connection::open(file.string());
  if (!connection) {
    std::cerr << "open " << file << ": " << connection.error().debug() << '\n';
    return false;
  }
  if (auto migrated = mervok_lib::infra::db::run_migrations(*connection); !migrated) {
    std::cerr << "migrate " << file << ": " << migrated.error().debug() << '\n';
    return false;
  }
  return true;
}

// Imports `text` through the library into a file beside `floor_db` and
// compares the two portfolios; prints the first difference.
bool same_as_library(const fs::path& floor_db, const std::string& text) {
  const fs::path library_db = floor_db.string() + ".library";
  bool same = migrate(library_db);
  if (same) {
    const mervok_lib::service::data_service::DataService service(library_db.string());
    if (auto imported = service.import_all_data(text); !imported) {
      std::cerr << "library import: " << imported.error().debug() << '\n';
      same = false;
    } else if (auto compared = bench::floor::compare_portfolios(floor_db.string(), library_db.string()); !compared) {
      std::cerr << "floor and library differ: " << compared.error() << '\n';
      same = false;
    }
  }
  remove_db(library_db);
  return same;
}

std::string json_number(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed, 3);
  return ec == std::errc() ? std::string(buffer, end) : "null";
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_args(argc, argv);
  if (!options) {
    std::cerr << "usage: pacelot_floor <bench_N.json> [--runs N] [--db FILE] [--check]\n";
    return 2;
  }
  const auto text = read_file(options->dataset);
  if (!text) {
    std::cerr << "cannot read " << options->dataset << '\n';
    return 1;
  }

  // Reading and forming the values stay outside every timed span: the floor
  // starts with the records already in memory. The document's records go
  // before the clock starts, so the heap the engine works in is about the
  // size the library's import leaves it.
  bench::floor::Rows rows;
  {
    auto data = mervok_lib::domain::backup::BackupData::from_json(*text);
    if (!data) {
      std::cerr << options->dataset << ": " << data.error().display() << '\n';
      return 1;
    }
    rows = bench::floor::form_rows(*data);
  }

  if (!migrate(options->db_file)) return 1;
  std::vector<double> sql_ms;
  std::uint64_t rows_read = 0;
  for (int k = 0; k < options->runs; ++k) {
    const auto start = Clock::now();
    auto imported = bench::floor::import_rows(options->db_file.string(), rows);
    sql_ms.push_back(ms_since(start));
    if (!imported) {
      std::cerr << "import run " << k << ": " << imported.error() << '\n';
      remove_db(options->db_file);
      return 1;
    }
    rows_read = *imported;
  }
  const bool same = !options->check || same_as_library(options->db_file, *text);
  remove_db(options->db_file);
  if (!same) return 1;

  // A fresh parser per run: a one-off parse pays for its buffers too.
  const simdjson::padded_string padded(*text);
  std::vector<double> parse_ms;
  for (int k = 0; k < options->runs; ++k) {
    const auto start = Clock::now();
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    const auto error = parser.parse(padded).get(root);
    parse_ms.push_back(ms_since(start));
    if (error != simdjson::SUCCESS) {
      std::cerr << "simdjson: " << simdjson::error_message(error) << '\n';
      return 1;
    }
  }

  const std::vector<double> reimports(sql_ms.begin() + 1, sql_ms.end());
  std::cout << "{\"dataset\":\"" << options->dataset.filename().string() << "\",\"bytes\":" << text->size()
            << ",\"snapshots\":" << rows.snapshots.size() << ",\"assets\":" << rows.assets.size()
            << ",\"runs\":" << options->runs << ",\"sql_ms\":" << json_number(median(sql_ms))
            << ",\"sql_first_ms\":" << json_number(sql_ms.front())
            << ",\"sql_reimport_ms\":" << json_number(median(reimports))
            << ",\"simdjson_ms\":" << json_number(median(parse_ms)) << ",\"rows_read\":" << rows_read << (options->check ? ",\"check\":\"same\"" : "") << "}\n";
  return 0;
}
