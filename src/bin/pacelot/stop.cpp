#include "bin/pacelot/stop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bin/pacelot/text.h"

namespace pacelot {

namespace {

// One write per report keeps its lines together even though standard error
// is unbuffered.
void write_stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string describe_place(const std::source_location& where) {
  std::string_view file = where.file_name();
  // Build paths are absolute and machine-specific; from the project's own
  // source folder on the place reads the same everywhere.
  if (const auto at = file.rfind("/src/"); at != std::string_view::npos) file.remove_prefix(at + 1);
  std::string place(file);
  place += ':';
  place += std::to_string(where.line());
  return place;
}

void stop(std::string_view message, std::source_location where) {
  std::string report = "pacelot stopped at ";
  report += describe_place(where);
  report += '\n';
  report += message;
  report += '\n';
  report +=
      "hint: for a backtrace run it under gdb: gdb -ex 'break _Exit' -ex run -ex bt --args pacelot <arguments>\n";
  write_stderr(report);
  // Deliberately no unwinding and no atexit work: whatever the failed step
  // left on disk stays there to be looked at.
  std::_Exit(kStopStatus);
}

void stop_step(std::string_view step, std::string_view error_debug, std::source_location where) {
  std::string message(step);
  message += ": ";
  message += error_debug;
  stop(message, where);
}

void stop_unexpected(std::string_view error_debug, std::source_location where) {
  stop_step(kUnexpectedFailure, error_debug, where);
}

void exit_with_line(int status, std::string_view line) {
  std::string text(line);
  text += '\n';
  write_stderr(text);
  std::_Exit(status);
}

std::string debug_text(std::string_view error_text) { return debug_quote(error_text); }

}  // namespace pacelot
