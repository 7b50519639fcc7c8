// The wealth timeline: per-date totals of snapshot values split into assets
// and everything else, optionally sampled to one point per week or month.

#include "service/mcp/db.h"

#include <map>
#include <unordered_set>
#include <utility>

#include "core/date_time.h"
#include "core/numeric.h"

namespace mervok_lib::service::mcp::db {
namespace {

using infra::db::Statement;

DbResult<RowData> read_row(const Statement& row) {
  RowData data;
  auto date = row.text(0);
  if (!date) return std::unexpected(std::move(date.error()));
  auto nature = row.text(1);
  if (!nature) return std::unexpected(std::move(nature.error()));
  auto total = row.f64(2);
  if (!total) return std::unexpected(std::move(total.error()));
  data.snapshot_date.assign(*date);
  data.nature.assign(*nature);
  data.total_value = *total;
  return data;
}

// The first seven characters, not bytes: a date text holding multi-byte
// characters must not be cut inside one. Column text is valid UTF-8, so a
// character starts at every byte that is not a continuation byte.
std::string_view month_key(std::string_view date) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < date.size(); ++i) {
    const auto byte = static_cast<unsigned char>(date[i]);
    if ((byte & 0xC0) != 0x80 && characters++ == 7) return date.substr(0, i);
  }
  return date;
}

std::string week_key(std::string_view date) {
  auto parsed = core::Date::parse(date);
  if (!parsed) return std::string(date);  // a period of its own
  return parsed->monday_on_or_before().to_string();
}

}  // namespace

BuiltQuery build_timeline_query(std::optional<std::string_view> start, std::optional<std::string_view> end,
                                const TimelineFilter* filter) {
  StatementBuilder builder(
      "SELECT\n"
      "            s.snapshot_date,\n"
      "            a.nature,\n"
      "            SUM(CAST(s.amount AS REAL) * CAST(s.exchange_rate AS REAL)) as total_value\n"
      "        FROM asset_snapshots s\n"
      "        JOIN assets a ON s.asset_id = a.id\n"
      "        JOIN asset_categories c ON a.category_id = c.id\n"
      "        WHERE 1=1");
  builder.add_clause(" AND s.snapshot_date >= ?", start);
  builder.add_clause(" AND s.snapshot_date <= ?", end);
  if (filter) {
    const auto level_text = [](const auto& level) -> std::optional<std::string_view> {
      if (!level) return std::nullopt;
      return filter_text(*level);
    };
    builder.add_clause(" AND a.category_id = ?", filter->category_id);
    builder.add_clause(" AND c.institution_id = ?", filter->institution_id);
    builder.add_clause(" AND a.nature = ?", level_text(filter->nature));
    builder.add_clause(" AND a.liquidity = ?", level_text(filter->liquidity));
    builder.add_clause(" AND a.risk = ?", level_text(filter->risk));
    builder.add_clause(" AND a.currency = ?", filter->currency);
  }
  builder.append(" GROUP BY s.snapshot_date, a.nature ORDER BY s.snapshot_date ASC");
  return std::move(builder).finish();
}

QueryResult<std::vector<TimelinePoint>> get_wealth_timeline(const infra::db::Connection& conn,
                                                            std::optional<std::string_view> start,
                                                            std::optional<std::string_view> end,
                                                            std::optional<std::string_view> granularity,
                                                            const TimelineFilter* filter) {
  auto rows = collect_rows<RowData>(conn, build_timeline_query(start, end, filter), read_row);
  if (!rows) return std::unexpected(std::move(rows.error()));

  // Keyed by the date's bytes, which is also the order of the result. The
  // engine's ORDER BY cannot stand in for it: a date column may hold values
  // of other storage classes, which sort apart from text.
  std::map<std::string, std::pair<double, double>> totals;
  for (RowData& row : *rows) {
    auto& [assets, others] = totals.try_emplace(std::move(row.snapshot_date), 0.0, 0.0).first->second;
    // Exactly "asset": any other text, "Asset" included, is a liability.
    (row.nature == "asset" ? assets : others) += row.total_value;
  }

  std::vector<TimelinePoint> points;
  points.reserve(totals.size());
  while (!totals.empty()) {
    auto node = totals.extract(totals.begin());  // hands the date text over
    const auto [assets, others] = node.mapped();
    points.push_back(
        TimelinePoint{std::move(node.key()), core::round2(assets), core::round2(others), core::round2(assets - others)});
  }

  if (granularity == "weekly") return sample_by_granularity(std::move(points), Period::Week);
  if (granularity == "monthly") return sample_by_granularity(std::move(points), Period::Month);
  return points;
}

std::vector<TimelinePoint> sample_by_granularity(std::vector<TimelinePoint> points, Period period) {
  std::unordered_set<std::string> seen;
  std::vector<TimelinePoint> kept;
  for (TimelinePoint& point : points) {
    std::string key = period == Period::Month ? std::string(month_key(point.date)) : week_key(point.date);
    if (seen.insert(std::move(key)).second) kept.push_back(std::move(point));
  }
  return kept;
}

}  // namespace mervok_lib::service::mcp::db
