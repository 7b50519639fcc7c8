/*
 * Turns the collected scenario results into the output JSON document and publishes it.
 * result_to_json maps one result, build_document wraps all of them with a meta block naming the
 * build's platform and architecture, and publish_results writes the text to the file and then to
 * standard output.
 */
#include "bin/pacelot/report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "bin/pacelot/files.h"
#include "bin/pacelot/stop.h"

namespace pacelot {

// Chosen at compile time from the target's predefined macros; an unmatched target gives "unknown".
std::string_view machine_name() noexcept {
#if defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#elif defined(_WIN32)
  return "windows";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

std::string_view arch_name() noexcept {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

// parameter and sanity become keys only when the result carries them.
json::Value result_to_json(const ScenarioResult& result) {
  json::Array runs;
  runs.reserve(result.runs.size());
  for (const Run& run : result.runs) {
    runs.emplace_back(json::Object{{"ms", run.ms}, {"run_index", run.run_index}});
  }
  // With no run, min_ms is +infinity, which JSON cannot hold, so it is written as null; max_ms is
  // then 0.
  json::Object object{
      {"scenario", result.scenario},
      {"dataset", result.dataset},
      {"runs", std::move(runs)},
      {"median_ms", result.median_ms},
      {"min_ms", std::isfinite(result.min_ms) ? json::Value(result.min_ms) : json::Value(nullptr)},
      {"max_ms", result.max_ms},
  };
  if (result.parameter) object.emplace("parameter", *result.parameter);
  if (result.sanity) object.emplace("sanity", *result.sanity);
  return object;
}

json::Value build_document(const std::vector<ScenarioResult>& results, std::uint64_t runs,
                           std::string generated_at) {
  json::Object meta{
      {"generated_at", std::move(generated_at)},
      {"runs_per_scenario", runs},
      {"machine", std::string(machine_name())},
      {"arch", std::string(arch_name())},
  };
  json::Array items;
  items.reserve(results.size());
  for (const ScenarioResult& result : results) items.push_back(result_to_json(result));
  return json::Object{{"meta", std::move(meta)}, {"results", std::move(items)}};
}

void publish_results(const std::filesystem::path& out, const std::string& text) {
  // The file is written first, so a failure there stops the runner before anything reaches
  // standard output.
  if (auto written = write_file(out, text); !written) stop_step("write results", fs_error_text(written.error(), out));

  // Writes the document and a trailing newline to standard output, then flushes; a short write or
  // any error stops the runner with the errno message.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fputc('\n', stdout) == EOF ||
      std::fflush(stdout) != 0) {
    stop_unexpected("print results on standard output: " +
                    std::error_code(errno, std::system_category()).message());
  }
  std::string line = "Results written to ";
  line += out.native();
  line += '\n';
  // The closing notice goes to standard error, leaving standard output to the JSON document alone;
  // this write's result is not checked.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pacelot
