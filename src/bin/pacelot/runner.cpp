#include "bin/pacelot/runner.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "bin/pacelot/args.h"
#include "bin/pacelot/datasets.h"
#include "bin/pacelot/driver.h"
#include "bin/pacelot/files.h"
#include "bin/pacelot/frame.h"
#include "bin/pacelot/report.h"
#include "bin/pacelot/stop.h"
#include "bin/pacelot/text.h"
#include "core/date_time.h"
#include "json/writer.h"

namespace pacelot {

int run(int argc, char** argv) {
  const std::vector<std::string_view> args = collect_arguments(argc, argv);
  std::expected<Settings, std::string> parsed = parse_arguments(args, default_db_dir());
  if (!parsed) stop(parsed.error());
  const Settings& settings = *parsed;

  if (auto made = make_directories(settings.db_dir); !made) {
    stop_step("create db dir", fs_error_text(made.error(), settings.db_dir));
  }
  const std::filesystem::path out_dir = results_parent(settings.out);
  if (auto made = make_directories(out_dir); !made) stop_step("create out dir", fs_error_text(made.error(), out_dir));

  const std::vector<Dataset> datasets = discover_datasets(settings.data_dir);
  if (datasets.empty()) {
    const std::string line = "No bench_<n>.json files found in " + settings.data_dir.native() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 2;
  }

  // Every run deletes and re-creates the same file names in its database
  // folder, so a second run there would pull the databases from under the
  // first; it is refused before it touches any of them. Only that refusal
  // stops a run: a folder that cannot be locked at all (one this user may
  // not read, a network file system without the lock) is used unheld, as
  // runs always could.
  const auto lock = lock_directory(settings.db_dir);
  if (!lock && lock.error() == std::errc::resource_unavailable_try_again) {
    stop_step("lock db dir", "another run is using the database folder " + debug_quote(settings.db_dir.native()));
  }

  std::vector<ScenarioResult> results;
  for (const Dataset& dataset : datasets) run_dataset(settings, dataset, results);

  const std::string text = mervok_lib::json::to_pretty(
      build_document(results, settings.runs, mervok_lib::core::UtcDateTime::now().to_string()));
  publish_results(settings.out, text);
  return 0;
}

}  // namespace pacelot
