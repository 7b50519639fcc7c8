#pragma once
// Whole-file reads and writes with the platform's error codes, and the one
// rendering of a file-system error that every runner message uses.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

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

// Creates the file or truncates it, then writes `content` whole.
[[nodiscard]] std::expected<void, std::error_code> write_file(const std::filesystem::path& path,
                                                              std::string_view content);

// Creates `dir` with every missing parent; an existing directory is no error,
// and neither is an empty path (nothing to make).
[[nodiscard]] std::expected<void, std::error_code> make_directories(const std::filesystem::path& dir);

}  // namespace pacelot
