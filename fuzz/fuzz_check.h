#pragma once
// What every fuzz target shares: a failed invariant prints what broke and
// aborts, which libFuzzer reports as a crash and saves the input for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pacelot_fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "invariant broken: %.*s\n  %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The four reasons a date or date-time text is refused with.
inline bool is_calendar_reason(std::string_view reason) {
  return reason == "input contains invalid characters" || reason == "premature end of input" ||
         reason == "trailing input" || reason == "input is out of range";
}

// A JSON fault names a place inside the text: line L exists, and its first C
// bytes (no line feed among them) are there. display() is the message with
// that place appended.
inline void check_json_error(const mervok_lib::core::JsonError& error, std::string_view text) {
  const std::string ending =
      " at line " + std::to_string(error.line()) + " column " + std::to_string(error.column());
  const std::string display = error.display();
  check(display == error.message() + ending, "display is the message and the place", display);
  check(!error.message().empty(), "a fault has a message", display);
  check(error.line() >= 1, "lines count from 1", display);

  std::size_t line_start = 0;
  for (std::size_t line = 1; line < error.line(); ++line) {
    const std::size_t feed = text.find('\n', line_start);
    check(feed != std::string_view::npos, "the fault's line is in the text", display);
    line_start = feed + 1;
  }
  check(error.column() <= text.size() - line_start, "the fault's column is in the text", display);
  check(text.substr(line_start, error.column()).find('\n') == std::string_view::npos,
        "the fault's column stays on its line", display);
}

}  // namespace pacelot_fuzz
