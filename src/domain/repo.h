/*
 * Compile-time contracts that a storage type must meet, checked by concepts instead of a virtual
 * base. Every operation returns core::Result: void for writes, an optional for a single lookup
 * that may find nothing, and a vector for lists. std::same_as demands the exact return type, so a
 * merely convertible one does not satisfy the concept.
 */
#pragma once
// The storage interfaces, resolved at build time: each implementation proves
// it fits with a static_assert where it is defined.

#include <concepts>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/uuid.h"
#include "domain/asset.h"
#include "domain/snapshot.h"

namespace mervok_lib::domain::repo {

// The repository is taken as a non-const reference, so the read calls may be non-const members
// too. Lookups by id cover one asset, the assets of a category, and the categories of an
// institution.
template <class R>
concept AssetRepository = requires(R& repo, const core::Uuid& id, const asset::Institution& institution,
                                   const asset::AssetCategory& category, const asset::Asset& asset) {
  { repo.create_institution(institution) } -> std::same_as<core::Result<void>>;
  { repo.create_category(category) } -> std::same_as<core::Result<void>>;
  { repo.create_asset(asset) } -> std::same_as<core::Result<void>>;
  { repo.update_asset(asset) } -> std::same_as<core::Result<void>>;
  { repo.get_asset(id) } -> std::same_as<core::Result<std::optional<asset::Asset>>>;
  { repo.get_assets_by_category(id) } -> std::same_as<core::Result<std::vector<asset::Asset>>>;
  { repo.get_all_assets_raw() } -> std::same_as<core::Result<std::vector<asset::Asset>>>;
  { repo.get_all_institutions() } -> std::same_as<core::Result<std::vector<asset::Institution>>>;
  { repo.get_categories_by_institution(id) } -> std::same_as<core::Result<std::vector<asset::AssetCategory>>>;
  { repo.delete_all_assets() } -> std::same_as<core::Result<void>>;
  { repo.delete_all_categories() } -> std::same_as<core::Result<void>>;
  { repo.delete_all_institutions() } -> std::same_as<core::Result<void>>;
};

// Snapshots are written by upsert, with no separate create or update. The latest lookup gives an
// empty optional when the asset has no snapshot.
template <class R>
concept SnapshotRepository = requires(R& repo, const core::Uuid& asset_id, const snapshot::AssetSnapshot& snapshot) {
  { repo.get_asset_snapshots(asset_id) } -> std::same_as<core::Result<std::vector<snapshot::AssetSnapshot>>>;
  { repo.get_latest_snapshot(asset_id) } -> std::same_as<core::Result<std::optional<snapshot::AssetSnapshot>>>;
  { repo.upsert_asset_snapshot(snapshot) } -> std::same_as<core::Result<void>>;
  { repo.delete_all_snapshots() } -> std::same_as<core::Result<void>>;
};

}  // namespace mervok_lib::domain::repo
