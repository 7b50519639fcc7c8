#pragma once
// The runner's failure convention. Every failure the runner does not handle
// itself ends the process through stop(): a line naming the place in the
// runner where the failed step stands, the stop message, a hint on getting a
// backtrace, then exit status 101 at once: no destructor runs, no database
// file is cleaned up and no results document is written.

#include <expected>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/error.h"

namespace pacelot {

inline constexpr int kStopStatus = 101;

// The sentence that opens the stop message of every call the runner expects
// to succeed; the failed call's debug text follows after ": ".
inline constexpr std::string_view kUnexpectedFailure = "expected the step to succeed, but it failed";

// Writes the stop report with `message` on standard error and exits with
// status 101. `where` defaults to the caller's own place.
[[noreturn]] void stop(std::string_view message, std::source_location where = std::source_location::current());

// stop() with "<step>: <error_debug>", for the named steps ("create db dir",
// "read data dir", "seed read db", "write results", ...).
[[noreturn]] void stop_step(std::string_view step, std::string_view error_debug,
                            std::source_location where = std::source_location::current());

// stop() with the unexpected-failure sentence, ": " and `error_debug`.
[[noreturn]] void stop_unexpected(std::string_view error_debug,
                                  std::source_location where = std::source_location::current());

// Writes `line` and a line end on standard error and exits with `status`
// without any cleanup; for the exits that are not stops (2: no dataset,
// 3: a failed import run).
[[noreturn]] void exit_with_line(int status, std::string_view line);

// The place as the report shows it: the source path from its last "src/"
// on, then ":" and the line, e.g. "src/bin/pacelot/datasets.cpp:42".
[[nodiscard]] std::string describe_place(const std::source_location& where);

// Debug texts of the errors a failed call can return. A plain error text (the
// query layer's failures) is shown in double quotes.
[[nodiscard]] inline std::string debug_text(const mervok_lib::core::DbError& error) { return error.debug(); }
[[nodiscard]] inline std::string debug_text(const mervok_lib::core::JsonError& error) { return error.debug(); }
[[nodiscard]] inline std::string debug_text(const mervok_lib::core::ChainedError& error) { return error.debug(); }
[[nodiscard]] std::string debug_text(std::string_view error_text);

// The value of a call the runner expects to succeed; a failure stops the
// process with the unexpected-failure message and the error's debug text,
// naming the caller's place. Works for every error type with a debug_text.
template <class T, class E>
T expect_ok(std::expected<T, E> result, std::source_location where = std::source_location::current()) {
  if (!result) stop_unexpected(debug_text(result.error()), where);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace pacelot
