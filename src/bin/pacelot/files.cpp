#include "bin/pacelot/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return std::unexpected(last_os_error());
  while (!content.empty()) {
    const ssize_t written = ::write(file.get(), content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (const std::error_code closed = file.close()) return std::unexpected(closed);
  return {};
}

std::expected<void, std::error_code> make_directories(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected(error);
  return {};
}

}  // namespace pacelot
