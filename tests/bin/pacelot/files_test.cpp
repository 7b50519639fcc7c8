// The results file is replaced whole or not at all, whatever kind of entry
// the results path names, and a database folder is held by one run at a time.

#include "bin/pacelot/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <set>
#include <string>

#include "bin/pacelot/temp_dir.h"

namespace pacelot {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

mode_t permission_bits(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return info.st_mode & 07777;
}

mode_t creation_mask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(WriteFile, ReplacesWhatThePathNamesAndLeavesNothingBesideIt) {
  enum class Entry { Missing, File, LinkToFile, DanglingLink };
  struct Case {
    const char* name;
    Entry entry;
    mode_t mode;  // of the file that is there before
  };
  const Case cases[] = {
      {"a file still to be made", Entry::Missing, 0},
      {"a longer file, its own permission bits kept", Entry::File, 0640},
      {"a link to a file: the link stays, its target is replaced", Entry::LinkToFile, 0604},
      {"a link to a file still to be made", Entry::DanglingLink, 0},
  };
  const std::string text = "{\n  \"results\": []\n}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir / "results.json";
    const fs::path target = c.entry == Entry::LinkToFile || c.entry == Entry::DanglingLink ? dir / "target.json" : path;
    if (c.entry == Entry::File || c.entry == Entry::LinkToFile) {
      write_text(target, std::string(4096, 'x'));
      fs::permissions(target, static_cast<fs::perms>(c.mode));
    }
    if (c.entry == Entry::LinkToFile || c.entry == Entry::DanglingLink) fs::create_symlink("target.json", path);
    const std::set<std::string> before = entries(dir.path());

    const auto written = write_file(path, text);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(read_text(target), text);
    EXPECT_EQ(permission_bits(target), c.mode != 0 ? c.mode : 0666 & ~creation_mask());
    if (target != path) {
      EXPECT_TRUE(fs::is_symlink(path));
    }
    std::set<std::string> expected = before;
    expected.insert(target.filename().string());
    EXPECT_EQ(entries(dir.path()), expected);
  }
}

TEST(WriteFile, WritesAPipeInPlace) {
  TempDir dir;
  const fs::path fifo = dir / "results.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return read_text(fifo); });
  const auto written = write_file(fifo, "{}");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(reader.get(), "{}");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"results.json"});

  // A device takes the text as it is, with nothing made beside it.
  EXPECT_TRUE(write_file("/dev/null", "{}").has_value());
}

TEST(LockDirectory, ASecondHolderIsRefusedAtOnceUntilTheFirstLetsGo) {
  TempDir dir;
  {
    const auto first = lock_directory(dir.path());
    ASSERT_TRUE(first.has_value()) << first.error().message();
    const auto second = lock_directory(dir.path());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), std::errc::resource_unavailable_try_again);

    // A lock is per open of the folder, so a separate open, as another
    // process would make, is refused as well.
    const int other = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
  }
  EXPECT_TRUE(lock_directory(dir.path()).has_value());
  EXPECT_TRUE(entries(dir.path()).empty());

  const auto missing = lock_directory(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace pacelot
