// The results file is replaced whole or not at all, whatever kind of entry
// the results path names, and a database folder is held by one run at a time.

#include "bin/pacelot/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
using testing::unprivileged_user;
using testing::User;
using testing::write_text;

struct stat status_of(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return info;
}

mode_t permission_bits(const fs::path& file) { return status_of(file).st_mode & 07777; }

// Runs `step` in a child process and gives back its exit status; 255 when
// the child did not exit by itself.
template <typename Step>
int in_child(Step step) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(step());
  int raw = 0;
  if (child < 0 || ::waitpid(child, &raw, 0) != child || !WIFEXITED(raw)) return 255;
  return WEXITSTATUS(raw);
}

// The error number write_file gives as `user` (0 for none); 255 when the
// child could not become that user.
int write_as(User user, const fs::path& path, std::string_view text) {
  return in_child([&] {
    if (!testing::become(user)) return 255;
    const auto written = write_file(path, text);
    return written ? 0 : written.error().value();
  });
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

TEST(WriteFile, AFileWithTwoNamesIsWrittenInPlaceSoBothShowTheNewDocument) {
  TempDir dir;
  write_text(dir / "results.json", "old document, longer than the new one");
  fs::create_hard_link(dir / "results.json", dir / "copy.json");
  const ino_t inode = status_of(dir / "results.json").st_ino;

  const auto written = write_file(dir / "results.json", "{}");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(read_text(dir / "results.json"), "{}");
  EXPECT_EQ(read_text(dir / "copy.json"), "{}");
  EXPECT_EQ(status_of(dir / "copy.json").st_ino, inode);
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"copy.json", "results.json"}));
}

TEST(WriteFile, FollowsAsManyLinksAsTheKernelAndTakesAPathAtItsLengthLimit) {
  TempDir dir;
  write_text(dir / "target.json", "old");
  // link0 -> link1 -> ... -> link39 -> target.json: forty links.
  for (int i = 39; i >= 0; --i) {
    fs::create_symlink(i == 39 ? "target.json" : "link" + std::to_string(i + 1), dir / ("link" + std::to_string(i)));
  }
  const std::set<std::string> before = entries(dir.path());
  const auto written = write_file(dir / "link0", "{}");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(read_text(dir / "target.json"), "{}");
  EXPECT_TRUE(fs::is_symlink(dir / "link0"));
  EXPECT_EQ(entries(dir.path()), before);

  // One more is more than the kernel follows: its own answer, nothing written.
  fs::create_symlink("link0", dir / "link_extra");
  const auto refused = write_file(dir / "link_extra", "[]");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(read_text(dir / "target.json"), "{}");

  // A path of 4,095 bytes, the longest the kernel takes: a temporary name
  // beside it would be longer still.
  fs::path deep = dir.path();
  while (deep.native().size() + 1 + 255 < 4095) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  const fs::path longest = deep / std::string(4095 - deep.native().size() - 1, 'r');
  ASSERT_EQ(longest.native().size(), 4095u);
  for (const char* text : {"first", "second"}) {  // made, then replaced
    const auto at_limit = write_file(longest, text);
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message();
    EXPECT_EQ(read_text(longest), text);
    EXPECT_EQ(entries(deep).size(), 1u);
  }
}

TEST(WriteFile, NamesOtherUsersTookAheadInTheFolderDoNotStopTheReplace) {
  TempDir dir;
  write_text(dir / "results.json", "old");
  for (int n = 0; n < 100; ++n) {
    write_text(dir / (".pacelot-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp"), "taken");
  }
  const std::set<std::string> before = entries(dir.path());
  const ino_t inode = status_of(dir / "results.json").st_ino;

  const auto written = write_file(dir / "results.json", "{}");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(read_text(dir / "results.json"), "{}");
  EXPECT_NE(status_of(dir / "results.json").st_ino, inode) << "the file was not replaced whole";
  EXPECT_EQ(entries(dir.path()), before);
}

TEST(WriteFile, AnotherUsersFileWrittenByRootKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  TempDir dir;
  const fs::path file = dir / "results.json";
  write_text(file, "the user's old document");
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const ino_t inode = status_of(file).st_ino;

  const auto written = write_file(file, "{}");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(read_text(file), "{}");
  const struct stat after = status_of(file);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Root can carry the owner over, so the file is still replaced whole.
  EXPECT_NE(after.st_ino, inode);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"results.json"});
}

// Where the writer may write the file but not replace it, the file is
// written in place and keeps its owner, mode and inode; a file the writer
// may not write is refused as it always was.
TEST(WriteFile, AWriterWhoMayNotReplaceTheFileWritesItInPlace) {
  const User writer = unprivileged_user();
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t folder_mode;
    bool file_of_another_user;  // root's, where root owns the folder too
    mode_t file_mode;
    int error;  // what write_file gives, 0 for none
  };
  const Case cases[] = {
      {"a writable file in a folder the writer may not add to", 0555, false, 0644, 0},
      {"another user's file that everyone may write, in a shared sticky folder", 01777, true, 0666, 0},
      {"a file the writer may not write", 0755, false, 0444, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file_of_another_user && !root) continue;  // another user's file needs root to make
    TempDir dir;
    const fs::path folder = dir / "shared";
    const fs::path file = folder / "results.json";
    fs::create_directory(folder);
    write_text(file, "the old document");
    if (!c.file_of_another_user) {
      ASSERT_EQ(::chown(file.c_str(), writer.uid, writer.gid), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const struct stat before = status_of(file);

    ASSERT_EQ(write_as(writer, file, "{}"), c.error) << std::error_code(c.error, std::system_category()).message();
    EXPECT_EQ(read_text(file), c.error == 0 ? "{}" : "the old document");
    const struct stat after = status_of(file);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(entries(folder), std::set<std::string>{"results.json"});
  }
}

// A single file mounted over the results path (as a container's volume
// can be) cannot be renamed over; it is written in place, through the mount.
TEST(WriteFile, AMountedFileIsWrittenInPlace) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting needs root";
  }
  TempDir dir;
  write_text(dir / "host.json", "the host's old document");
  write_text(dir / "results.json", "under the mount");
  const int status = in_child([&] {
    // A mount namespace of its own ends with the child and leaves the
    // machine's mounts alone.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount((dir / "host.json").c_str(), (dir / "results.json").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return 254;
    }
    const auto written = write_file(dir / "results.json", "{}");
    return written ? 0 : written.error().value();
  });
  if (status == 254) {
    GTEST_SKIP() << "this machine refuses a mount namespace";
  }
  ASSERT_EQ(status, 0) << std::error_code(status, std::system_category()).message();
  EXPECT_EQ(read_text(dir / "host.json"), "{}");
  EXPECT_EQ(read_text(dir / "results.json"), "under the mount");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"host.json", "results.json"}));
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
