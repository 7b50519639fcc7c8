// Runs the built pacelot binary in a fresh directory and checks its exit
// status, standard output and standard error.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bin/pacelot/temp_dir.h"

namespace pacelot {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A backup document whose every list is empty; under a bench_<n>.json name it gives pacelot a
// dataset with nothing to import, and under another name it shows that discovery skips it.
constexpr std::string_view kEmptyBackup =
    R"({"version":"1","timestamp":"2026-01-01","institutions":[],"categories":[],"assets":[],"snapshots":[],"life_events":[]})";

// Captured result of one run; `status` stays -1 when the process did not exit normally.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class Pacelot : public ::testing::Test {
 protected:
  // Runs pacelot from `work` with `args` (already shell-quoted as needed).
  Outcome run(const std::string& args) {
    // One shell line changes into `work`, runs the binary at the build-defined PACELOT_BINARY
    // path, and sends standard output and standard error to separate files under `capture`, so
    // both streams can be compared byte for byte.
    const std::string command = "cd '" + work.native() + "' && '" PACELOT_BINARY "' " + args + " >'" +
                                (capture / "out").native() + "' 2>'" + (capture / "err").native() + "'";
    // std::system returns a wait status rather than an exit code, so it is decoded below.
    const int raw = std::system(command.c_str());
    Outcome outcome;
    // A run ended by a signal has no exit code and is reported as -1.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // The `>` redirections truncate the capture files, so a second run in the same test reads only
    // its own output.
    outcome.out = read_text(capture / "out");
    outcome.err = read_text(capture / "err");
    return outcome;
  }

  // `work/data` exists from the start, so tests passing `--data-dir data` find the folder even
  // when they write nothing into it.
  void SetUp() override {
    work = root / "work";
    capture = root / "capture";
    std::filesystem::create_directories(work / "data");
    std::filesystem::create_directories(capture);
  }

  // A fresh fixture, and with it a new TempDir, is built for each test, so `work` and `capture`
  // start out new every time.
  TempDir root;
  std::filesystem::path work;
  std::filesystem::path capture;
};

// The data folder holds only names outside the bench_<n>.json pattern (notes.txt and
// bench_results.json), so discovery finds no dataset; exit status 2 still comes after the db
// folder and the results file's parent folders are made, but before any results file is written.
TEST_F(Pacelot, NoDatasetExitsWithStatus2AfterMakingTheDirectories) {
  write_text(work / "data" / "notes.txt", "x");
  write_text(work / "data" / "bench_results.json", kEmptyBackup);
  const Outcome outcome = run("--data-dir data --out made/deeper/r.json --db-dir dbs/one");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "No bench_<n>.json files found in data\n");
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(std::filesystem::is_directory(work / "dbs" / "one"));
  EXPECT_TRUE(std::filesystem::is_directory(work / "made" / "deeper"));
  EXPECT_FALSE(std::filesystem::exists(work / "made" / "deeper" / "r.json"));
}

// Moving `work` into a subfolder makes the default data path ../scripts/bench/out resolve to
// work/scripts/bench/out.
TEST_F(Pacelot, DefaultsAreRelativeToTheWorkingDirectory) {
  std::filesystem::create_directories(work / "build");
  work = work / "build";
  const Outcome outcome = run("--db-dir dbs");
  // The default results folder is the default data folder: it is made
  // first, so the listing finds it empty rather than missing.
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  EXPECT_EQ(outcome.err, "No bench_<n>.json files found in ../scripts/bench/out\n");
  EXPECT_TRUE(std::filesystem::is_directory(work / ".." / "scripts" / "bench" / "out"));
}

// Status 101 with a "pacelot stopped at" line marks a stop; the db and results folders, made
// before the data folder is read, are left in place.
TEST_F(Pacelot, MissingDataDirectoryStopsWith101) {
  const Outcome outcome = run("--data-dir nowhere --out r/r.json --db-dir dbs");
  EXPECT_EQ(outcome.status, 101);
  EXPECT_NE(outcome.err.find("pacelot stopped at src/bin/pacelot/"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("\nread data dir: No such file or directory (os error 2, not found) at \"nowhere\"\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(std::filesystem::is_directory(work / "dbs"));
  EXPECT_TRUE(std::filesystem::is_directory(work / "r"));
}

// A regular file sits where a parent folder must go, so making file/dbs or file/ fails; the
// message names which step stopped.
TEST_F(Pacelot, DirectoriesThatCannotBeMadeStop) {
  write_text(work / "file", "in the way");
  const Outcome db = run("--data-dir data --db-dir file/dbs");
  EXPECT_EQ(db.status, 101);
  EXPECT_NE(db.err.find("\ncreate db dir: "), std::string::npos) << db.err;
  const Outcome out = run("--data-dir data --db-dir dbs --out file/r.json");
  EXPECT_EQ(out.status, 101);
  EXPECT_NE(out.err.find("\ncreate out dir: "), std::string::npos) << out.err;
}

// A trailing `--runs` with nothing after it is caught before the dbs folder is made.
TEST_F(Pacelot, FlagWithoutValueAndNonUtf8ArgumentStop) {
  const Outcome missing = run("--data-dir data --db-dir dbs --runs");
  EXPECT_EQ(missing.status, 101);
  EXPECT_NE(missing.err.find("\nmissing value for --runs\n"), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(work / "dbs"));

  // printf emits 'x' followed by byte 0xFF; counting from the binary as argument 0, the scenario
  // value is argument 4.
  const Outcome bytes = run("--db-dir dbs --scenario \"$(printf 'x\\377')\"");
  EXPECT_EQ(bytes.status, 101);
  EXPECT_NE(bytes.err.find("expected the step to succeed, but it failed: argument 4 is not valid UTF-8"),
            std::string::npos)
      << bytes.err;
  EXPECT_NE(bytes.err.find("\"x\\xff\""), std::string::npos) << bytes.err;
  EXPECT_FALSE(std::filesystem::exists(work / "dbs"));  // before anything else is done
}

// bench_2.json has byte 0xFF inside a string; every dataset is read before any database file is
// made, so dbs exists but is empty.
TEST_F(Pacelot, DatasetThatIsNotUtf8StopsDuringDiscovery) {
  write_text(work / "data" / "bench_1.json", kEmptyBackup);
  write_text(work / "data" / "bench_2.json", "{\"version\": \"\xff\"}");
  const Outcome outcome = run("--data-dir data --out r.json --db-dir dbs");
  EXPECT_EQ(outcome.status, 101);
  EXPECT_NE(outcome.err.find("\nread dataset: "), std::string::npos) << outcome.err;
  EXPECT_TRUE(std::filesystem::is_empty(work / "dbs"));  // no database file made yet
  EXPECT_FALSE(std::filesystem::exists(work / "r.json"));
}

// `--out` names an existing folder, and standard output stays empty, showing the file is written
// before anything is printed.
TEST_F(Pacelot, ResultsPathThatIsADirectoryStopsBeforeStandardOutput) {
  write_text(work / "data" / "bench_1.json", kEmptyBackup);
  std::filesystem::create_directories(work / "taken");
  const Outcome outcome = run("--data-dir data --out taken --db-dir dbs --runs 1 --scenario no_such_group");
  EXPECT_EQ(outcome.status, 101);
  EXPECT_NE(outcome.err.find("\nwrite results: Is a directory"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out, "");
}

// `--runs 007` is read as 7, and an unknown scenario gives an empty results list; standard output
// carries the file text plus one newline, while the file itself has no trailing newline.
TEST_F(Pacelot, WritesTheDocumentToTheFileAndStandardOutput) {
  write_text(work / "data" / "bench_1.json", kEmptyBackup);
  write_text(work / "r.json", std::string(5000, 'x'));  // replaced, not appended to
  const Outcome outcome = run("--data-dir data --out r.json --db-dir dbs --runs 007 --scenario no_such_group");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string file = read_text(work / "r.json");
  EXPECT_EQ(outcome.out, file + "\n");
  EXPECT_EQ(outcome.err, "Results written to r.json\n");
  EXPECT_EQ(file.rfind("{\n  \"meta\": {\n    \"arch\": \"", 0), 0u) << file;
  EXPECT_NE(file.find("\n    \"runs_per_scenario\": 7\n  },\n  \"results\": []\n}"), std::string::npos) << file;
  EXPECT_NE(file.back(), '\n');
}

}  // namespace
}  // namespace pacelot
