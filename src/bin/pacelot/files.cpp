#include "bin/pacelot/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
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

// The way every results file was written before it could be replaced
// whole: create or truncate, then write. Devices and pipes have no previous
// content to lose and nothing may be made beside them; elsewhere it is what
// still works where a renamed copy would lose something.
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
  for (int followed = 0;; ++followed) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return std::unexpected(last_os_error());
    }
    if (!S_ISLNK(info.st_mode)) return path;
    if (followed == 40) {  // the kernel's own limit: it follows 40 and fails at the 41st
      return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::unexpected(error);
    path = target.is_absolute() ? std::move(target) : path.parent_path() / target;
  }
}

// Errors that say the storage cannot take the document. Writing in place
// would then cut the previous file short, so they end the write with that
// file whole instead.
bool is_storage_fault(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

// A name nobody can take ahead of a run: a shared folder may hold names made
// by other users.
std::optional<std::string> random_temp_name() {
  unsigned char bytes[12];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".pacelot-";
  for (const unsigned char byte : bytes) {
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  name += ".tmp";
  return name;
}

// Gives the new file the replaced one's owner, group and permission bits
// (owner first: a change of owner clears the set-id bits). False where any
// of them is refused, since the rename would then change who may read it.
bool carry_attributes(int fd, const struct stat& old) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

enum class Replaced { Yes, NotHere };

// Writes a new file beside `target` and renames it over `target` (the
// replaced file is `old`; none when it is still to be made), so that a
// failed write leaves the previous file whole. NotHere, with nothing
// changed, where the rename itself cannot be had without a loss: no file
// can be made in the folder, the old file's owner cannot be carried over,
// or the rename is refused (a mounted file, a sticky folder). The folder is
// reached through a descriptor so that a path near the length limit still
// has room for the temporary name.
std::expected<Replaced, std::error_code> replace_file(const std::filesystem::path& target, std::string_view content,
                                                      const struct stat* old) {
  const std::filesystem::path parent = target.parent_path();
  const FileDescriptor dir(::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Replaced::NotHere;

  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    std::optional<std::string> name = random_temp_name();
    if (!name || attempt == 8) return Replaced::NotHere;
    temp = std::move(*name);
    // A file still to be made gets what an ordinary create gives; a replaced
    // one starts private and takes the old bits below.
    fd = ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) {
      if (is_storage_fault(errno)) return std::unexpected(last_os_error());
      return Replaced::NotHere;
    }
  }
  FileDescriptor file(fd);
  const auto discard = [&] { ::unlinkat(dir.get(), temp.c_str(), 0); };
  if (old && !carry_attributes(file.get(), *old)) {
    discard();
    return Replaced::NotHere;
  }

  std::error_code error = write_all(file.get(), content);
  if (!error && ::fsync(file.get()) != 0) error = last_os_error();
  if (const std::error_code closed = file.close(); !error) error = closed;
  if (error) {
    discard();
    return std::unexpected(error);
  }
  if (::renameat(dir.get(), temp.c_str(), dir.get(), target.filename().c_str()) != 0) {
    const std::error_code refused = last_os_error();
    discard();
    if (is_storage_fault(refused.value())) return std::unexpected(refused);
    return Replaced::NotHere;
  }
  return Replaced::Yes;
}

// Replaces what `path` names through a renamed copy where that loses
// nothing: a regular file with one name that this process may write, or one
// still to be made.
std::expected<Replaced, std::error_code> replace_where_safe(const std::filesystem::path& path,
                                                            std::string_view content) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Anything but a missing file keeps the error that opening it gives.
    if (errno != ENOENT || !path.has_filename()) return Replaced::NotHere;
    auto target = follow_links(path);  // a link may name a file still to be made
    if (!target) return Replaced::NotHere;
    return replace_file(*target, content, nullptr);
  }
  // A second name would keep the old document after a rename.
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || is_standard_stream(info)) return Replaced::NotHere;
  auto target = follow_links(path);
  if (!target) return Replaced::NotHere;
  // The target must still be the file the path named; a link whose text
  // does not lead back to it (a process's open but deleted file) has
  // nothing to rename over.
  struct stat found {};
  if (::stat(target->c_str(), &found) != 0 || found.st_dev != info.st_dev || found.st_ino != info.st_ino) {
    return Replaced::NotHere;
  }
  // A renamed copy would get round a file's own protection; a file this
  // process may not write gets the refusal that writing it in place gives.
  if (const FileDescriptor writable(::open(target->c_str(), O_WRONLY | O_CLOEXEC)); writable.get() < 0) {
    return Replaced::NotHere;
  }
  return replace_file(*target, content, &info);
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
  const auto replaced = replace_where_safe(path, content);
  if (!replaced) return std::unexpected(replaced.error());
  if (*replaced == Replaced::Yes) return {};
  return write_in_place(path, content);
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
