#include "bin/pacelot/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "bin/pacelot/text.h"

namespace pacelot {

namespace {

std::error_code last_os_error() { return {errno, std::system_category()}; }

// Owns one file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  // Closes now so that a failing close (delayed write errors) is reported.
  std::error_code close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code() : last_os_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Devices and pipes have no previous content to lose, and nothing may be
// created beside them.
std::expected<void, std::error_code> write_in_place(const std::filesystem::path& path, std::string_view content) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return std::unexpected(last_os_error());
  if (const std::error_code error = write_all(file.get(), content)) return std::unexpected(error);
  if (const std::error_code closed = file.close()) return std::unexpected(closed);
  return {};
}

// A results file that is also this process's standard output or error
// (--out /dev/stdout redirected to a file) would be cut off from the stream
// if it were replaced.
bool is_standard_stream(const struct stat& file) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (::fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) return true;
  }
  return false;
}

// The file that `path` names once the symbolic links of its last component
// are followed, to a file that may not exist yet; a relative link is read
// from the folder that holds it.
std::expected<std::filesystem::path, std::error_code> follow_links(std::filesystem::path path) {
  for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return std::unexpected(last_os_error());
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::unexpected(error);
    path = target.is_absolute() ? std::move(target) : path.parent_path() / target;
  }
  return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// Writes a new file beside `target` and renames it over `target`, so that a
// failure at any point leaves the previous file whole. The new file keeps
// the replaced one's permission bits; a file made anew gets what the
// process's file-creation mask allows, as an ordinary create would.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target, std::string_view content,
                                                  std::optional<mode_t> mode) {
  const std::filesystem::path dir = target.parent_path();
  std::filesystem::path temp;
  int fd = -1;
  // The pid keeps two runs apart; the count steps past a file left by a
  // killed run that had the same pid.
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = dir / (".pacelot-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 99)) return std::unexpected(last_os_error());
  }
  FileDescriptor file(fd);
  std::error_code error;
  if (mode && ::fchmod(file.get(), *mode) != 0) error = last_os_error();
  if (!error) error = write_all(file.get(), content);
  if (!error && ::fsync(file.get()) != 0) error = last_os_error();
  if (const std::error_code closed = file.close(); !error) error = closed;
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = last_os_error();
  if (error) {
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  return {};
}

}  // namespace

std::string_view error_kind(const std::error_code& error) noexcept {
  if (error == std::errc::no_such_file_or_directory) return "not found";
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) return "permission denied";
  if (error == std::errc::file_exists) return "already exists";
  if (error == std::errc::not_a_directory) return "not a directory";
  if (error == std::errc::is_a_directory) return "is a directory";
  if (error == std::errc::illegal_byte_sequence) return "invalid data";
  if (error == std::errc::invalid_argument) return "invalid input";
  if (error == std::errc::no_space_on_device) return "storage full";
  if (error == std::errc::read_only_file_system) return "read-only file system";
  return "other";
}

std::string fs_error_text(const std::error_code& error, const std::filesystem::path& path) {
  std::string text = error.message();
  text += " (os error ";
  text += std::to_string(error.value());
  text += ", ";
  text += error_kind(error);
  text += ") at ";
  text += debug_quote(path.native());
  return text;
}

std::expected<std::string, std::error_code> read_text_file(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(last_os_error());
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(last_os_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));

  // The size is a hint only: the file may change while it is read, and
  // special files report 0. Reading into the presized text avoids copying a
  // large dataset through a growing buffer.
  std::string text(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  char chunk[1 << 14];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  if (!is_valid_utf8(text)) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return text;
}

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view content) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || is_standard_stream(info)) return write_in_place(path, content);
    auto target = follow_links(path);
    if (!target) return std::unexpected(target.error());
    // The target must still be the file the path named; a link whose text
    // does not lead back to it (a process's open but deleted file) has
    // nothing to rename over.
    struct stat found {};
    if (::stat(target->c_str(), &found) != 0 || found.st_dev != info.st_dev || found.st_ino != info.st_ino) {
      return write_in_place(path, content);
    }
    // Only a file this process may write is replaced: renaming would
    // otherwise get round a file's own protection.
    FileDescriptor writable(::open(target->c_str(), O_WRONLY | O_CLOEXEC));
    if (writable.get() < 0) return std::unexpected(last_os_error());
    return replace_file(*target, content, info.st_mode & 07777);
  }
  // Anything but a missing file keeps the error that opening it gives.
  if (errno != ENOENT || !path.has_filename()) return write_in_place(path, content);
  auto target = follow_links(path);  // a link may name a file still to be made
  if (!target) return std::unexpected(target.error());
  return replace_file(*target, content, std::nullopt);
}

std::expected<void, std::error_code> make_directories(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected(error);
  return {};
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<DirectoryLock, std::error_code> lock_directory(const std::filesystem::path& dir) {
  const std::filesystem::path& folder = dir.empty() ? std::filesystem::path(".") : dir;
  DirectoryLock lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock.fd_ < 0) return std::unexpected(last_os_error());
  while (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
  return lock;
}

}  // namespace pacelot
