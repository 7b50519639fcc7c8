#pragma once
// Whole-file reads and writes with the platform's error codes, and the one
// rendering of a file-system error that every runner message uses.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace pacelot {

// The debug text of a file-system error: its message, the OS code and a
// short kind, then the path it concerns, e.g.
//   No such file or directory (os error 2, not found) at "data/x"
[[nodiscard]] std::string fs_error_text(const std::error_code& error, const std::filesystem::path& path);

// A short name for the kind of error ("not found", "permission denied",
// "invalid data", ...); "other" for the rest.
[[nodiscard]] std::string_view error_kind(const std::error_code& error) noexcept;

// The whole file as UTF-8 text. A directory fails with "Is a directory";
// content that is not valid UTF-8 fails with the illegal-byte-sequence code.
[[nodiscard]] std::expected<std::string, std::error_code> read_text_file(const std::filesystem::path& path);

// Replaces the file at `path` (or creates it) with `content`. Where a
// renamed copy loses nothing, it is all or nothing: a regular file with one
// name, whose owner, group and permission bits the new file can be given,
// or a file still to be made, gets a new file written beside it and renamed
// over it, so a failed write leaves the previous file as it was and nothing
// beside it. Symbolic links are followed, so the link stays and its target
// is replaced. Everything else is truncated and written in place: a device
// such as /dev/null, a pipe, the file that is this process's standard
// output, a file with more names, one whose owner cannot be carried over,
// one in a folder where no file can be made, and one the rename is refused
// for (a mounted file, a sticky folder). A write that fails for want of
// space or at the storage itself is never retried in place.
[[nodiscard]] std::expected<void, std::error_code> write_file(const std::filesystem::path& path,
                                                              std::string_view content);

// Creates `dir` with every missing parent; an existing directory is no error,
// and neither is an empty path (nothing to make).
[[nodiscard]] std::expected<void, std::error_code> make_directories(const std::filesystem::path& dir);

// An exclusive lock on a folder, held until the object is destroyed or the
// process ends in any way (the kernel drops it with the descriptor).
class DirectoryLock {
 public:
  DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DirectoryLock& operator=(DirectoryLock&&) = delete;
  ~DirectoryLock();

 private:
  friend std::expected<DirectoryLock, std::error_code> lock_directory(const std::filesystem::path& dir);
  explicit DirectoryLock(int fd) noexcept : fd_(fd) {}
  int fd_;
};

// Locks `dir` (the working directory when empty) without waiting: a folder
// locked by another process fails at once with
// std::errc::resource_unavailable_try_again. A folder that cannot be opened
// for reading, or a file system that refuses the lock, fails with its own
// error. Nothing is created in it.
[[nodiscard]] std::expected<DirectoryLock, std::error_code> lock_directory(const std::filesystem::path& dir);

}  // namespace pacelot
