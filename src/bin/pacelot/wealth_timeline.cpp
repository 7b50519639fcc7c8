#include "bin/pacelot/wealth_timeline.h"

#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/decimal.h"
#include "core/uuid.h"

namespace pacelot {

namespace {

using mervok_lib::core::Decimal;
using mervok_lib::core::Uuid;
using mervok_lib::core::UuidHash;

constexpr std::string_view kTimelineSql =
    "SELECT s.asset_id, s.snapshot_date, s.amount, s.exchange_rate, a.nature\n"
    "         FROM asset_snapshots s\n"
    "         JOIN assets a ON s.asset_id = a.id\n"
    "         ORDER BY s.snapshot_date ASC, s.updated_at ASC";

struct Entry {
  Uuid asset_id;
  double amount;
  double rate;
  bool liability;
};

// std::less<> lets a row's date view find its group without a copy.
using DateGroups = std::map<std::string, std::vector<Entry>, std::less<>>;

double decimal_or_zero(std::string_view text) {
  const auto value = Decimal::parse(text);
  return value ? value->to_f64() : 0.0;
}

Uuid uuid_or_nil(std::string_view text) {
  auto id = Uuid::parse(text);
  return id ? *id : Uuid();
}

}  // namespace

std::expected<WealthTimeline, std::string> wealth_timeline_query(const mervok_lib::infra::db::Connection& connection,
                                                                 const std::vector<std::string>* filter) {
  std::optional<std::unordered_set<Uuid, UuidHash>> wanted;
  if (filter != nullptr) {
    wanted.emplace();
    wanted->reserve(filter->size());
    for (const std::string& text : *filter) {
      if (auto id = Uuid::parse(text)) wanted->insert(*id);
    }
  }

  auto statement = connection.prepare(kTimelineSql);
  if (!statement) return std::unexpected(statement.error().display());

  DateGroups groups;
  // Rows arrive sorted by date, so most rows belong to the group of the row
  // before; remembering it spares a map lookup per row.
  std::vector<Entry>* current = nullptr;
  std::string_view current_date;
  for (;;) {
    auto has_row = statement->step();
    if (!has_row) return std::unexpected(has_row.error().display());
    if (!*has_row) break;

    // Every column is read before any is used, so a faulty row fails the
    // call even when the filter would drop it.
    auto id_text = statement->text(0);
    if (!id_text) return std::unexpected(id_text.error().display());
    auto date = statement->text(1);
    if (!date) return std::unexpected(date.error().display());
    auto amount_text = statement->text(2);
    if (!amount_text) return std::unexpected(amount_text.error().display());
    auto rate_text = statement->text(3);
    if (!rate_text) return std::unexpected(rate_text.error().display());
    auto nature = statement->text(4);
    if (!nature) return std::unexpected(nature.error().display());

    Entry entry{uuid_or_nil(*id_text), decimal_or_zero(*amount_text), decimal_or_zero(*rate_text),
                *nature == "liability"};
    if (wanted && !wanted->contains(entry.asset_id)) continue;

    if (current == nullptr || *date != current_date) {
      auto found = groups.find(*date);
      if (found == groups.end()) found = groups.emplace(std::string(*date), std::vector<Entry>()).first;
      current = &found->second;
      // The key, not the row's view: the view dies at the next step.
      current_date = found->first;
    }
    current->push_back(entry);
  }

  WealthTimeline timeline;
  timeline.reserve(groups.size());
  std::unordered_map<Uuid, double, UuidHash> latest;
  for (auto& [date, entries] : groups) {
    for (const Entry& entry : entries) {
      const double value = entry.amount * entry.rate;
      latest.insert_or_assign(entry.asset_id, entry.liability ? -value : value);
    }
    // A full pass per date rather than a running total: the timed work is
    // meant to grow with dates times assets.
    double total = 0.0;
    for (const auto& [id, value] : latest) total += value;
    timeline.emplace_back(date, total);
  }
  return timeline;
}

}  // namespace pacelot
