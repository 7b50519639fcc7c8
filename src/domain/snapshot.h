#pragma once
// One dated observation of an asset.

#include <optional>
#include <string>

#include "core/date_time.h"
#include "core/decimal.h"
#include "core/uuid.h"

namespace mervok_lib::domain::snapshot {

struct AssetSnapshot {
  core::Uuid id;
  core::Uuid asset_id;
  core::Date snapshot_date;
  core::Decimal quantity;
  core::Decimal unit_price;
  core::Decimal amount;
  std::string currency;
  core::Decimal exchange_rate;
  std::optional<std::string> note;
  // Free text in a backup document (never stored); the database's
  // CURRENT_TIMESTAMP text when read from a row.
  std::string created_at;
  std::string updated_at;
};

}  // namespace mervok_lib::domain::snapshot
