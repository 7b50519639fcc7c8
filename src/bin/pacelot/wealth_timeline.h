#pragma once
// The runner's own wealth timeline, computed straight from SQL without the
// library's query layer: for every distinct snapshot date, the net value of
// the portfolio (or of a chosen set of assets) on that date.

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "infra/db/connection.h"

namespace pacelot {

// (date text as stored, net total) in ascending byte order of the date.
using WealthTimeline = std::vector<std::pair<std::string, double>>;

// Reads every snapshot joined to its asset, then walks the dates in order.
// Each asset's latest value (amount x rate, negated when its nature is
// exactly "liability") is carried forward to every later date until a newer
// snapshot of it replaces it; a date's total is the sum of all latest values
// known on it. Nothing is rounded, and the order of that sum is the hash
// map's, so totals may differ in the last bits between calls.
//
// `filter`: nullptr counts every asset. Otherwise only assets whose id is in
// the list (compared as UUID values, so letter case does not matter) count;
// texts that are not UUIDs are dropped silently, and a list left empty drops
// every row. A date on which no counted asset has a snapshot is left out.
//
// Ids, amounts and rates that do not parse are no failure: they read as the
// nil UUID and 0. A failure to prepare, step or read a column as text (a
// NULL nature, for one) returns the DbError's display text and no list.
[[nodiscard]] std::expected<WealthTimeline, std::string> wealth_timeline_query(
    const mervok_lib::infra::db::Connection& connection, const std::vector<std::string>* filter);

}  // namespace pacelot
