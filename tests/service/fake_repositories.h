/*
 * Service tests use these repositories as plain objects. A test fills the public vectors to decide
 * what reads return, checks them afterwards to see what was written, and sets an optional error to
 * make a chosen call fail. The text helpers turn literals into core values, and `snapshot` builds
 * rows in the shape the services read. Each class is checked against its domain repository concept
 * at compile time.
 */
#pragma once
// In-memory repositories for the service tests: no SQLite, every read and
// write observable, and any call made to fail on demand.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date_time.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/uuid.h"
#include "domain/asset.h"
#include "domain/repo.h"
#include "domain/snapshot.h"

namespace mervok_lib::service::testing {

// Calls value() on the parse result, so a malformed literal is not passed on to the code under
// test.
inline core::Uuid uuid(std::string_view text) { return core::Uuid::parse(text).value(); }
inline core::Date date(std::string_view text) { return core::Date::parse(text).value(); }
inline core::Decimal decimal(std::string_view text) { return core::Decimal::parse(text).value(); }

// An inline variable, so every test that includes this header shares the same asset id.
inline const core::Uuid kAssetId = uuid("6f1c2d3e-4a5b-4c6d-8e7f-901a2b3c4d5e");

// A snapshot of `asset_id` with only the fields the services read filled in.
inline domain::snapshot::AssetSnapshot snapshot(const core::Uuid& asset_id, std::string_view day,
                                                std::string_view quantity, std::string_view unit_price) {
  domain::snapshot::AssetSnapshot out;
  out.asset_id = asset_id;
  out.snapshot_date = date(day);
  out.quantity = decimal(quantity);
  out.unit_price = decimal(unit_price);
  // Currency and exchange rate are fixed. For example, snapshot(kAssetId, "2024-01-02", "3",
  // "10.5") gives quantity 3 and unit price 10.5 in CNY at rate 1.
  out.currency = "CNY";
  out.exchange_rate = decimal("1");
  return out;
}

class FakeAssetRepository {
 public:
  std::vector<domain::asset::Asset> assets;
  std::vector<domain::asset::Asset> updates;  // every update_asset argument, in order
  std::optional<core::ChainedError> get_error;
  std::optional<core::ChainedError> update_error;

  core::Result<void> create_institution(const domain::asset::Institution&) { return {}; }
  core::Result<void> create_category(const domain::asset::AssetCategory&) { return {}; }
  core::Result<void> create_asset(const domain::asset::Asset& asset) {
    assets.push_back(asset);
    return {};
  }
  core::Result<void> update_asset(const domain::asset::Asset& asset) {
    updates.push_back(asset);
    // The argument is recorded before the error check, so a failed update still shows in
    // `updates`. `assets` is never changed here, so get_asset keeps returning the stored version.
    if (update_error) return std::unexpected(*update_error);
    return {};
  }
  core::Result<std::optional<domain::asset::Asset>> get_asset(const core::Uuid& id) {
    // The error is returned before any search, so a set error fails every lookup.
    if (get_error) return std::unexpected(*get_error);
    for (const auto& asset : assets) {
      // The first stored asset with this id wins. A missing id is a successful empty result, not
      // an error.
      if (asset.id == id) return asset;
    }
    return std::nullopt;
  }
  // The category id is ignored, so every stored asset is returned.
  core::Result<std::vector<domain::asset::Asset>> get_assets_by_category(const core::Uuid&) { return assets; }
  core::Result<std::vector<domain::asset::Asset>> get_all_assets_raw() { return assets; }
  core::Result<std::vector<domain::asset::Institution>> get_all_institutions() {
    return std::vector<domain::asset::Institution>{};
  }
  core::Result<std::vector<domain::asset::AssetCategory>> get_categories_by_institution(const core::Uuid&) {
    return std::vector<domain::asset::AssetCategory>{};
  }
  core::Result<void> delete_all_assets() {
    assets.clear();
    return {};
  }
  core::Result<void> delete_all_categories() { return {}; }
  core::Result<void> delete_all_institutions() { return {}; }
};
// Compilation fails if this fake stops matching the AssetRepository concept.
static_assert(domain::repo::AssetRepository<FakeAssetRepository>);

// Lists an asset's snapshots in the order they were stored, so that a test
// controls the order the service has to sort.
class FakeSnapshotRepository {
 public:
  std::vector<domain::snapshot::AssetSnapshot> snapshots;
  std::optional<core::ChainedError> list_error;

  core::Result<std::vector<domain::snapshot::AssetSnapshot>> get_asset_snapshots(const core::Uuid& asset_id) {
    // The error wins before filtering; otherwise only rows with this asset id are returned.
    if (list_error) return std::unexpected(*list_error);
    std::vector<domain::snapshot::AssetSnapshot> out;
    for (const auto& stored : snapshots) {
      if (stored.asset_id == asset_id) out.push_back(stored);
    }
    return out;
  }
  // Always reports no latest snapshot, whatever has been upserted.
  core::Result<std::optional<domain::snapshot::AssetSnapshot>> get_latest_snapshot(const core::Uuid&) {
    return std::nullopt;
  }
  core::Result<void> upsert_asset_snapshot(const domain::snapshot::AssetSnapshot& stored) {
    // Appends instead of replacing, so upserting the same snapshot twice leaves two rows, and
    // get_asset_snapshots returns both.
    snapshots.push_back(stored);
    return {};
  }
  core::Result<void> delete_all_snapshots() {
    snapshots.clear();
    return {};
  }
};
static_assert(domain::repo::SnapshotRepository<FakeSnapshotRepository>);

}  // namespace mervok_lib::service::testing
