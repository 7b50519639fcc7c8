#pragma once
// The search group, run on a dataset's seeded read database: four keyword
// searches ("search_keyword_<label>", parameter keyword="<keyword>", sanity
// {"hits"} of the last run) and one date-range read of a single asset's
// snapshots ("search_range_snapshots", sanity {"rows"} of the last run).
// Each run opens its connection before the clock starts and closes it after
// it stops. Unlike the other groups, none of them carries the snapshot-count
// text.

#include <string>
#include <string_view>

#include "bin/pacelot/frame.h"

namespace pacelot {

// "keyword=" and the keyword in JSON string quoting.
[[nodiscard]] std::string keyword_parameter(std::string_view keyword);

// The id text of the asset with the largest current_market_value (ties: the
// engine's pick), read on a connection of its own. No asset, or an id that
// is not text, stops the runner with the access layer's error.
[[nodiscard]] std::string read_richest_asset_id(const std::filesystem::path& read_db);

// Runs the five scenarios in order. With no asset in the read database the
// keyword searches complete with no hits and the runner then stops before
// the range read, which has no asset to read.
void run_search_group(DatasetFrame& frame);

}  // namespace pacelot
