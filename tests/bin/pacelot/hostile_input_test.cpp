// Hostile datasets and paths given to the built runner: each ends in the
// runner's own stop or a clear message with the status it documents, never
// in a crash. Where the runner deletes its databases before anyone can look,
// the same texts go through the import and are read back here directly.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bin/pacelot/temp_dir.h"
#include "core/uuid.h"
#include "infra/db/connection.h"
#include "infra/db/schema.h"
#include "infra/repo/asset_repo.h"
#include "infra/repo/snapshot_repo.h"
#include "json/reader.h"
#include "json/writer.h"
#include "service/data_service.h"
#include "service/mcp/db.h"

namespace pacelot {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// --- datasets -------------------------------------------------------------------

constexpr std::string_view kInstitutionId = "10000000-0000-4000-8000-000000000001";
constexpr std::string_view kCategoryId = "20000000-0000-4000-8000-000000000001";
constexpr std::string_view kAssetId = "30000000-0000-4000-8000-000000000001";

// The JSON text of each field that the tests vary; the rest of the document
// is fixed. One institution, category and asset, two snapshots.
struct Fields {
  std::string institution_name = R"("Bank")";
  std::string sort_order = "1";
  std::string asset_name = R"("Bench Asset 0001")";
  std::string tags = R"(["core"])";
  std::string quantity = R"("10")";
  std::string unit_price = R"("100")";
  std::string amount = R"("1000")";
  std::string exchange_rate = R"("1")";
  std::string note = R"("n")";
  std::string title = R"("Moved")";
  std::string extra_member;  // `"name": value,` placed first in the document
};

// `"key":` and the value on a line of its own, so that a reader's message
// about the value names that line.
std::string member(std::string_view key, std::string_view value) {
  return "\"" + std::string(key) + "\":\n" + std::string(value) + "\n";
}

std::string dataset(const Fields& f) {
  const std::string inst(kInstitutionId);
  const std::string cat(kCategoryId);
  const std::string asset(kAssetId);
  std::string out = "{" + f.extra_member + "\n";
  out += R"("version": "1", "timestamp": "t", "base_currency": "USD",)";
  out += R"("institutions": [{"id": ")" + inst + R"(", "institution_type": "bank", "is_visible": true, )" +
         member("name", f.institution_name) + ", " + member("sort_order", f.sort_order) + "}],";
  out +=
      R"("categories": [{"id": ")" + cat + R"(", "institution_id": ")" + inst + R"(", "name": "c", "sort_order": 0}],)";
  out += R"("assets": [{"id": ")" + asset + R"(", "category_id": ")" + cat +
         R"(", "currency": "USD", "current_quantity": 1, "current_unit_price": 1, "current_market_value": 1,)"
         R"( "status": "active", "nature": "asset", "liquidity": "high", "risk": "low", )" +
         member("name", f.asset_name) + ", " + member("tags", f.tags) + "}],";
  out += R"("snapshots": [)";
  const char* dates[] = {"2026-03-01", "2026-05-01"};
  for (int i = 0; i < 2; ++i) {
    out += std::string(i ? "," : "") + R"({"id": "40000000-0000-4000-8000-00000000000)" + std::to_string(i) +
           R"(", "asset_id": ")" + asset + R"(", "snapshot_date": ")" + dates[i] +
           R"(", "currency": "USD", "created_at": "x", "updated_at": "y", )" + member("quantity", f.quantity) + ", " +
           member("unit_price", f.unit_price) + ", " + member("amount", f.amount) + ", " +
           member("exchange_rate", f.exchange_rate) + ", " + member("note", f.note) + "}";
  }
  out += R"(], "life_events": [{"id": "50000000-0000-4000-8000-000000000001", "event_date": "2026-01-01",)"
         R"( "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-01T00:00:00Z", "description": "d", )" +
         member("title", f.title) + "}]}\n";
  return out;
}

// " at line L column C" for a fault that the reader notices at the first
// `value` standing on a line of its own: a number or a string is reported
// at its last byte.
std::string position_of(const std::string& text, std::string_view value) {
  const std::size_t at = text.find("\n" + std::string(value) + "\n");
  if (at == std::string::npos) return "<value not found on a line of its own>";
  const auto line =
      static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at) + 1, '\n')) + 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(value.size());
}

// --- running the binary ---------------------------------------------------------

struct Outcome {
  bool exited = false;  // false when a signal ended the process
  int status = -1;      // exit status, or the signal number
  std::string out;
  std::string err;
};

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_dir());
    fs::create_directories(db_dir());
  }

  fs::path data_dir() const { return dir_ / "data"; }
  fs::path db_dir() const { return dir_ / "db"; }
  fs::path results() const { return dir_ / "results.json"; }

  // Starts pacelot directly (no shell in between, so a signal is seen as one),
  // with standard output into the file "stdout<tag>" or, when given, the
  // descriptor `out_fd`, and standard error into the file "stderr<tag>". No
  // file the run writes may grow past `file_size_limit` bytes; a write past it
  // fails (SIGXFSZ is ignored).
  pid_t start(const std::vector<std::string>& extra, const std::string& tag = "", int out_fd = -1,
              rlim_t file_size_limit = RLIM_INFINITY) const {
    std::vector<std::string> args{PACELOT_BINARY,    "--data-dir", data_dir().string(), "--db-dir",
                                  db_dir().string(), "--out",      results().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string out_file = (dir_ / ("stdout" + tag)).string();
    const std::string err_file = (dir_ / ("stderr" + tag)).string();
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Opened here, so that a user who may not reach the build tree can
    // still run the binary.
    const int binary = ::open(PACELOT_BINARY, O_RDONLY | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child == 0) {
      const int out = out_fd >= 0 ? out_fd : ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
      const rlimit limit{file_size_limit, file_size_limit};
      if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
      if (run_as_ && !testing::become(*run_as_)) ::_exit(124);
      ::fexecve(binary, argv.data(), environ);
      ::_exit(127);
    }
    if (binary >= 0) ::close(binary);
    return child;
  }

  // Waits for a run that start() began with the same tag.
  Outcome finish(pid_t child, const std::string& tag = "") const {
    Outcome outcome;
    int raw = 0;
    if (child < 0 || ::waitpid(child, &raw, 0) != child) return outcome;
    outcome.exited = WIFEXITED(raw);
    outcome.status = outcome.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    outcome.out = read_text(dir_ / ("stdout" + tag));
    outcome.err = read_text(dir_ / ("stderr" + tag));
    return outcome;
  }

  Outcome run(const std::vector<std::string>& extra, rlim_t file_size_limit = RLIM_INFINITY) const {
    return finish(start(extra, "", -1, file_size_limit));
  }

  TempDir dir_;
  std::optional<testing::User> run_as_;  // the user runs are made as; the tests' own when empty
};

// Each scenario of a results document with its sanity object as compact
// text ("-" when it has none), in order.
std::vector<std::string> sanity_of(const std::string& document) {
  std::vector<std::string> lines;
  auto parsed = mervok_lib::json::parse_value(document);
  EXPECT_TRUE(parsed.has_value()) << document.substr(0, 200);
  if (!parsed) return lines;
  for (const auto& result : parsed->as_object().at("results").as_array()) {
    const auto& object = result.as_object();
    const auto sanity = object.find("sanity");
    lines.push_back(object.at("scenario").as_string() + " " +
                    (sanity == object.end() ? "-" : mervok_lib::json::to_compact(sanity->second)));
  }
  return lines;
}

// --- stops during discovery and at the end ----------------------------------------

TEST_F(HostileInput, UnreadableDatasetsAndResultsPathsStopWithTheStepThatFailed) {
  // What stands at bench_2.json, next to a good bench_1.json.
  enum class Entry { File, Directory, DanglingLink };
  struct Case {
    std::string name;
    Entry entry;
    std::string dataset_bytes;
    bool results_is_directory;
    std::string message;  // expected at the start of a line of standard error
  };
  const std::string good = dataset(Fields{});
  const auto with_name = [&](std::string_view bytes) {
    Fields f;
    f.asset_name = "\"Bench " + std::string(bytes) + "\"";
    return dataset(f);
  };
  const std::string bad_file = (data_dir() / "bench_2.json").string();
  const std::string not_utf8 = "read dataset: Invalid or incomplete multibyte or wide character (os error 84, ";
  const Case cases[] = {
      {"a lone continuation byte", Entry::File, with_name("\x80"), false, not_utf8},
      {"a byte that starts nothing", Entry::File, with_name("\xff"), false, not_utf8},
      {"an overlong slash", Entry::File, with_name("\xc0\xaf"), false, not_utf8},
      {"an encoded surrogate", Entry::File, with_name("\xed\xa0\x80"), false, not_utf8},
      {"a code point above U+10FFFF", Entry::File, with_name("\xf4\x90\x80\x80"), false, not_utf8},
      {"a sequence cut by the end of the file", Entry::File, good + "\xe2\x82", false, not_utf8},
      {"a directory named like a dataset", Entry::Directory, "", false, "read dataset: Is a directory (os error 21, "},
      {"a link to nothing named like a dataset", Entry::DanglingLink, "", false,
       "read dataset: No such file or directory (os error 2, "},
      {"a results path that is a directory", Entry::File, good, true, "write results: Is a directory (os error 21, "},
  };
  write_text(data_dir() / "bench_1.json", good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(bad_file);
    fs::remove_all(results());
    switch (c.entry) {
      case Entry::File:
        write_text(bad_file, c.dataset_bytes);
        break;
      case Entry::Directory:
        fs::create_directory(bad_file);
        break;
      case Entry::DanglingLink:
        fs::create_symlink(dir_ / "missing.json", bad_file);
        break;
    }
    if (c.results_is_directory) fs::create_directory(results());

    const Outcome outcome = run({"--runs", "1", "--scenario", "import"});
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
    EXPECT_EQ(outcome.status, 101) << outcome.err;
    EXPECT_NE(outcome.err.find("\n" + c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    if (c.results_is_directory) {
      EXPECT_TRUE(fs::is_empty(results()));
      // Both datasets were worked through and their databases deleted.
      EXPECT_NE(outcome.err.find("[done] bulk_import bench_2\n"), std::string::npos) << outcome.err;
    } else {
      // Discovery stops before the first database is made.
      EXPECT_NE(outcome.err.find(" at \"" + bad_file + "\"\n"), std::string::npos) << outcome.err;
      EXPECT_EQ(outcome.err.find("[done]"), std::string::npos) << outcome.err;
    }
    EXPECT_TRUE(fs::is_empty(db_dir()));
  }
}

// --- datasets the import refuses -----------------------------------------------------

// The import run stops the runner with status 3 and the reader's message,
// at the place of the fault.
TEST_F(HostileInput, DatasetsTheReaderRefusesEndTheImportRunWithItsMessage) {
  struct Case {
    std::string name;
    Fields fields;
    std::string value;    // the hostile JSON value, where the position points
    std::string message;  // before the position ending
  };
  const auto sort_order = [](std::string value) {
    Fields f;
    f.sort_order = std::move(value);
    return f;
  };
  const auto quantity = [](std::string value) {
    Fields f;
    f.quantity = std::move(value);
    return f;
  };
  const auto i32 = [](std::string_view rest) { return std::string(rest) + ", expected i32"; };
  const auto decimal = [](std::string_view rest) {
    return std::string(rest) + ", expected a Decimal type representing a fixed-point number";
  };
  const Case cases[] = {
      {"sort_order at the top of i64", sort_order("9223372036854775807"), "9223372036854775807",
       i32("invalid value: integer `9223372036854775807`")},
      {"sort_order at the bottom of i64", sort_order("-9223372036854775808"), "-9223372036854775808",
       i32("invalid value: integer `-9223372036854775808`")},
      {"sort_order at the top of u64", sort_order("18446744073709551615"), "18446744073709551615",
       i32("invalid value: integer `18446744073709551615`")},
      {"sort_order past u64", sort_order("18446744073709551616"), "18446744073709551616",
       i32("invalid type: floating point `1.8446744073709552e+19`")},
      {"sort_order below i64", sort_order("-9223372036854775809"), "-9223372036854775809",
       i32("invalid type: floating point `-9.223372036854776e+18`")},
      {"sort_order past every float", sort_order("1e400"), "1e400", "number out of range"},
      {"a quantity past the decimal's 96 bits", quantity("1e29"), "1e29",
       decimal("invalid value: floating point `1e+29`")},
      {"a quantity text past the decimal's 96 bits", quantity(R"("79228162514264337593543950336")"),
       R"("79228162514264337593543950336")", decimal(R"(invalid value: string "79228162514264337593543950336")")},
      {"a quantity past every float", quantity("-1e400"), "-1e400", "number out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = dataset(c.fields);
    write_text(data_dir() / "bench_1.json", text);
    const Outcome outcome = run({"--runs", "2", "--scenario", "import"});
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(outcome.err, "import run 0 failed: " + c.message + position_of(text, c.value) + "\n");
    EXPECT_EQ(outcome.out, "");
    fs::remove_all(db_dir() / "bench_import_1.db");  // a failed import leaves its file for a look
  }
}

// --- datasets that must go through whole -----------------------------------------------

TEST_F(HostileInput, AMillionLevelsInAnUnrecognisedMemberAreSkipped) {
  constexpr std::size_t kDepth = 1'000'000;
  // Arrays and objects alternating, with a bracket in each key on the way.
  std::string opening;
  opening.reserve(kDepth * 3);
  for (std::size_t i = 0; i < kDepth / 2; ++i) opening += R"([{"]":)";
  std::string closing;
  closing.reserve(kDepth);
  for (std::size_t i = 0; i < kDepth / 2; ++i) closing += "}]";

  Fields f;
  f.extra_member = R"("export_settings": )" + opening + "null" + closing + ",";
  write_text(data_dir() / "bench_1.json", dataset(f));
  const Outcome read = run({"--runs", "1", "--scenario", "import"});
  ASSERT_TRUE(read.exited) << "signal " << read.status;
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_NE(read.out.find(R"("imported_assets": 1,)"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find(R"("imported_snapshots": 2)"), std::string::npos) << read.out;

  // Left open at its deepest point, the rest of the document is read as the
  // innermost value: the string "version", then a colon where a comma or the
  // closing brace of the innermost object must be.
  f.extra_member = R"("export_settings": )" + opening;
  write_text(data_dir() / "bench_1.json", dataset(f));
  const Outcome cut = run({"--runs", "1", "--scenario", "import"});
  ASSERT_TRUE(cut.exited) << "signal " << cut.status;
  EXPECT_EQ(cut.status, 3) << cut.err;
  EXPECT_EQ(cut.err, "import run 0 failed: expected `,` or `}` at line 2 column 10\n");
}

// Texts holding "\u0000": the runner gets through every scenario with them,
// and the import stores them whole (checked below, since the runner deletes
// its databases).
Fields nul_fields() {
  Fields f;
  f.institution_name = R"("Bank\u0000of nowhere")";
  f.asset_name = R"("Bench Asset 0001\u0000hidden")";
  f.tags = R"(["a\u0000b", "\u0000"])";
  f.note = R"("before\u0000after")";
  f.title = R"("\u0000")";
  return f;
}

TEST_F(HostileInput, NulBytesInTextsGoThroughEveryScenario) {
  write_text(data_dir() / "bench_1.json", dataset(nul_fields()));
  const Outcome outcome = run({"--runs", "1"});
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> sanity = sanity_of(outcome.out);
  ASSERT_EQ(sanity.size(), 12u) << outcome.out;
  // The name is found by its visible start, and the broad search too.
  EXPECT_EQ(sanity[5], R"(search_keyword_hit_prefix {"hits":1})");
  EXPECT_EQ(sanity[8], R"(search_keyword_broad {"hits":1})");
}

// Numbers at the edges of the 64-bit ranges that the reader takes: the runner
// gets through every scenario with them (huge positions, XIRR over huge
// flows), and the stored values are exact (checked below).
Fields edge_fields() {
  Fields f;
  f.sort_order = "-2147483648";
  f.quantity = "18446744073709551615";
  f.unit_price = "-9223372036854775808";
  f.amount = "18446744073709551616";  // through a float: 2^64, printed shortest
  f.exchange_rate = R"("79228162514264337593543950335")";
  return f;
}

TEST_F(HostileInput, NumbersAtThe64BitEdgesGoThroughEveryScenario) {
  write_text(data_dir() / "bench_1.json", dataset(edge_fields()));
  const Outcome outcome = run({"--runs", "1"});
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> sanity = sanity_of(outcome.out);
  ASSERT_EQ(sanity.size(), 12u) << outcome.out;
  // quantity x price = 2^64 x -2^63, in floats: huge, not infinite.
  EXPECT_EQ(sanity[3], R"(report_portfolio_summary {"net_worth":-1.7014118346046923e+38,)"
                       R"("total_assets":-1.7014118346046923e+38,"total_liabilities":0.0})");
}

// --- a full disk and two runs at once -------------------------------------------------

TEST_F(HostileInput, AResultsFileThatCannotBeWrittenWholeStaysAsItWas) {
  write_text(data_dir() / "bench_1.json", dataset(Fields{}));
  const fs::path out_dir = dir_ / "out";
  const std::string out = (out_dir / "results.json").string();
  const Outcome first = run({"--out", out, "--runs", "1", "--scenario", "timeline"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string before = read_text(out);

  // A thousand runs of each timeline scenario make a document far larger
  // than the limit, while the databases of this small dataset stay below it.
  const Outcome full = run({"--out", out, "--runs", "1000", "--scenario", "timeline"}, 128 * 1024);
  ASSERT_TRUE(full.exited) << "signal " << full.status;
  EXPECT_EQ(full.status, 101) << full.err;
  EXPECT_NE(full.err.find("[done] report_timeline_mcp_ranged bench_1\n"), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("\nwrite results: File too large (os error 27, other) at \"" + out + "\"\n"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(full.out, "");
  const std::string after = read_text(out);
  EXPECT_TRUE(after == before) << "the previous document is now " << after.size() << " bytes, was " << before.size();
  EXPECT_EQ(entries(out_dir), std::set<std::string>{"results.json"});
}

// Holds the database folder the way a run does while it is alive.
class FolderHolder {
 public:
  explicit FolderHolder(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  FolderHolder(const FolderHolder&) = delete;
  FolderHolder& operator=(const FolderHolder&) = delete;
  ~FolderHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool holds() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

TEST_F(HostileInput, ADatabaseFolderInUseIsRefusedBeforeAnyDatabaseFileIsTouched) {
  // Files of an earlier run's shape, which a run would delete and re-create.
  const std::set<std::string> kept{"bench_import_1.db", "bench_read_1.db"};
  for (const std::string& name : kept) write_text(db_dir() / name, "not touched");
  const FolderHolder holder(db_dir());
  ASSERT_TRUE(holder.holds());

  // With no dataset the run ends as it always did, before the folder matters.
  const Outcome empty = run({"--runs", "1"});
  EXPECT_EQ(empty.status, 2) << empty.err;

  write_text(data_dir() / "bench_1.json", dataset(Fields{}));
  const Outcome refused = run({"--runs", "1"});
  ASSERT_TRUE(refused.exited) << "signal " << refused.status;
  EXPECT_EQ(refused.status, 101) << refused.err;
  EXPECT_NE(refused.err.find("\nlock db dir: another run is using the database folder \"" + db_dir().string() +
                             "\"\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("[done]"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fs::exists(results()));
  EXPECT_EQ(entries(db_dir()), kept);
  for (const std::string& name : kept) EXPECT_EQ(read_text(db_dir() / name), "not touched") << name;
}

// The first run is held at its very end, writing the document on a pipe that
// is already full, so the second one surely starts while the first holds
// the folder; it must be refused without waiting for the first.
TEST_F(HostileInput, OfTwoRunsOnOneDatabaseFolderTheSecondIsRefusedAndTheFirstFinishes) {
  write_text(data_dir() / "bench_1.json", dataset(Fields{}));
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, '.');
  std::size_t filled = 0;
  for (ssize_t wrote; (wrote = ::write(ends[1], filler.data(), filler.size())) > 0;) {
    filled += static_cast<std::size_t>(wrote);
  }
  ASSERT_EQ(errno, EAGAIN);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);

  const pid_t first = start({"--runs", "2"}, "_first", ends[1]);
  ::close(ends[1]);
  ASSERT_GT(first, 0);
  // The results file appears whole (it is renamed into place) just before
  // the first run blocks on its standard output.
  for (int waited = 0; !fs::exists(results()); ++waited) {
    ASSERT_LT(waited, 120'000) << "the first run never wrote its results";
    ASSERT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first run ended early";
    ::usleep(1000);
  }

  const Outcome second = run({"--runs", "2", "--out", (dir_ / "second.json").string()});
  EXPECT_EQ(second.status, 101) << second.err;
  EXPECT_NE(second.err.find("\nlock db dir: another run is using the database folder "), std::string::npos)
      << second.err;
  EXPECT_FALSE(fs::exists(dir_ / "second.json"));

  std::string printed;
  char buffer[1 << 16];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  const Outcome outcome = finish(first, "_first");
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string document = read_text(results());
  ASSERT_GE(printed.size(), filled);
  EXPECT_EQ(printed.substr(filled), document + "\n");
  EXPECT_EQ(sanity_of(document).size(), 12u);
  EXPECT_TRUE(entries(db_dir()).empty());

  // The folder is free again once the first run has ended.
  const Outcome again = run({"--runs", "1", "--out", (dir_ / "second.json").string()});
  EXPECT_EQ(again.status, 0) << again.err;
}

// A folder its user may write into but not read cannot be locked; the run
// goes on without the lock, as runs did before there was one.
TEST_F(HostileInput, ADatabaseFolderThatCannotBeReadIsUsedWithoutTheLock) {
  write_text(data_dir() / "bench_1.json", dataset(Fields{}));
  const testing::User user = testing::unprivileged_user();
  for (const fs::path& folder : {dir_.path(), db_dir()}) ASSERT_EQ(::chown(folder.c_str(), user.uid, user.gid), 0);
  fs::permissions(db_dir(), fs::perms::owner_write | fs::perms::owner_exec);
  run_as_ = user;

  const Outcome outcome = run({"--runs", "1", "--scenario", "import"});
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err.find("lock db dir"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out, read_text(results()) + "\n");
  EXPECT_EQ(sanity_of(outcome.out).size(), 1u);
  fs::permissions(db_dir(), fs::perms::owner_read, fs::perm_options::add);
  EXPECT_TRUE(entries(db_dir()).empty());
}

// --- the same texts through the library ---------------------------------------------------

class StoredTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connection = mervok_lib::infra::db::Connection::open(path_);
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(mervok_lib::infra::db::run_migrations(*connection).has_value());
  }

  void import(const Fields& fields) {
    const auto done = mervok_lib::service::data_service::DataService(path_).import_all_data(dataset(fields));
    ASSERT_TRUE(done.has_value()) << done.error().debug();
  }

  mervok_lib::infra::db::Connection open() const {
    auto connection = mervok_lib::infra::db::Connection::open(path_);
    EXPECT_TRUE(connection.has_value());
    return std::move(*connection);
  }

  TempDir dir_;
  std::string path_ = (dir_ / "read.db").string();
};

mervok_lib::core::Uuid uuid(std::string_view text) { return mervok_lib::core::Uuid::parse(text).value(); }

TEST_F(StoredTexts, NulBytesAreStoredAndReadBackWhole) {
  using namespace std::string_literals;
  import(nul_fields());
  const auto connection = open();

  const mervok_lib::infra::repo::asset_repo::SqliteAssetRepository assets(connection);
  const auto institutions = assets.get_all_institutions();
  ASSERT_TRUE(institutions.has_value()) << institutions.error().debug();
  ASSERT_EQ(institutions->size(), 1u);
  EXPECT_EQ(institutions->at(0).name, "Bank\0of nowhere"s);

  const auto asset = assets.get_asset(uuid(kAssetId));
  ASSERT_TRUE(asset.has_value() && asset->has_value());
  EXPECT_EQ((*asset)->name, "Bench Asset 0001\0hidden"s);
  EXPECT_EQ((*asset)->tags, (std::vector<std::string>{"a\0b"s, "\0"s}));

  const mervok_lib::infra::repo::snapshot_repo::SqliteSnapshotRepository snapshots(connection);
  const auto stored = snapshots.get_asset_snapshots(uuid(kAssetId));
  ASSERT_TRUE(stored.has_value()) << stored.error().debug();
  ASSERT_EQ(stored->size(), 2u);
  for (const auto& snapshot : *stored) EXPECT_EQ(snapshot.note, "before\0after"s);

  // The query layer reads the same bytes, and the keyword search still finds
  // the name by its visible start.
  const auto found = mervok_lib::service::mcp::db::search_assets(connection, "Bench Asset 0001");
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at(0).name, "Bench Asset 0001\0hidden"s);
  const auto rows = mervok_lib::service::mcp::db::get_asset_snapshots(connection, kAssetId);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(rows->at(0).note, "before\0after"s);

  // Life events have no reader of their own.
  auto title = connection.prepare("SELECT title, length(CAST(title AS BLOB)) FROM life_events");
  ASSERT_TRUE(title.has_value());
  ASSERT_EQ(title->step(), true);
  EXPECT_EQ(title->text(0).value(), "\0"s);
  EXPECT_EQ(title->i64(1).value(), 1);
}

TEST_F(StoredTexts, NumbersAtThe64BitEdgesAreStoredExactly) {
  import(edge_fields());
  const auto connection = open();

  const mervok_lib::infra::repo::asset_repo::SqliteAssetRepository assets(connection);
  const auto institutions = assets.get_all_institutions();
  ASSERT_TRUE(institutions.has_value());
  ASSERT_EQ(institutions->size(), 1u);
  EXPECT_EQ(institutions->at(0).sort_order, INT32_MIN);

  const mervok_lib::infra::repo::snapshot_repo::SqliteSnapshotRepository snapshots(connection);
  const auto stored = snapshots.get_asset_snapshots(uuid(kAssetId));
  ASSERT_TRUE(stored.has_value()) << stored.error().debug();
  ASSERT_EQ(stored->size(), 2u);
  for (const auto& snapshot : *stored) {
    EXPECT_EQ(snapshot.quantity.to_string(), "18446744073709551615");
    EXPECT_EQ(snapshot.unit_price.to_string(), "-9223372036854775808");
    EXPECT_EQ(snapshot.amount.to_string(), "18446744073709552000");
    EXPECT_EQ(snapshot.exchange_rate.to_string(), "79228162514264337593543950335");
  }

  // The position is worked out in floats: huge, but finite.
  const auto asset = assets.get_asset(uuid(kAssetId));
  ASSERT_TRUE(asset.has_value() && asset->has_value());
  EXPECT_DOUBLE_EQ((*asset)->current_quantity, 18446744073709551615.0);
  EXPECT_DOUBLE_EQ((*asset)->current_market_value, 18446744073709551615.0 * -9223372036854775808.0);
}

}  // namespace
}  // namespace pacelot
