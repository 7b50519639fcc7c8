/*
 * Shared base fixture and sample record builders for the repository tests.
 */
#pragma once
// A migrated in-memory database per test, raw SQL helpers to plant rows the
// repositories would never write, and small sample records.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/uuid.h"
#include "domain/asset.h"
#include "infra/db/connection.h"
#include "infra/db/schema.h"

namespace mervok_lib::infra::repo::testing {

// A distinct id per number, with letters in its text to show the case.
inline core::Uuid test_id(std::uint8_t n) {
  // n is the final byte, so each n from 0 to 255 gives a distinct id.
  return core::Uuid(std::array<std::uint8_t, 16>{0xab, 0xcd, 0xef, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, n});
}

// sort_order equals n, which the ordering tests rely on.
inline domain::asset::Institution sample_institution(std::uint8_t n) {
  domain::asset::Institution institution;
  institution.id = test_id(n);
  institution.name = "Bank " + std::to_string(n);
  institution.institution_type = domain::asset::InstitutionType::CryptoExchange;
  institution.icon = "icon.png";
  institution.sort_order = n;
  institution.is_visible = true;
  return institution;
}

inline domain::asset::AssetCategory sample_category(std::uint8_t n, std::uint8_t institution) {
  domain::asset::AssetCategory category;
  category.id = test_id(n);
  category.institution_id = test_id(institution);
  category.name = "Category " + std::to_string(n);
  category.sort_order = n;
  return category;
}

// The market value is quantity times price (12.5 × 3.25 = 40.625). Each enum differs from the
// reader's fallback, so a value lost in storage would show. Tags, attributes and snapshot fields
// keep their defaults.
inline domain::asset::Asset sample_asset(std::uint8_t n, std::uint8_t category) {
  domain::asset::Asset asset;
  asset.id = test_id(n);
  asset.category_id = test_id(category);
  asset.name = "Asset " + std::to_string(n);
  asset.currency = "USD";
  asset.current_quantity = 12.5;
  asset.current_unit_price = 3.25;
  asset.current_market_value = 40.625;
  asset.status = domain::asset::AssetStatus::Hidden;
  asset.nature = domain::asset::AssetNature::Liability;
  asset.liquidity = domain::asset::AssetLiquidity::Medium;
  asset.risk = domain::asset::AssetRisk::High;
  asset.adjusted_cost_basis = 30.0;
  asset.realized_pnl = -1.5;
  asset.cumulative_invested = 100.0;
  asset.cumulative_withdrawn = 60.0;
  return asset;
}

// Each test opens its own private in-memory database, so nothing carries over from one test to the
// next.
class RepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::Connection::open(":memory:");
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    // If the open fails, connection_ stays empty and the helpers would dereference it, so derived
    // SetUps check HasFatalFailure first.
    connection_.emplace(std::move(*opened));
    // The migrations create the tables the repositories use; RepoWithoutSchema tests skip this
    // step.
    auto migrated = db::run_migrations(*connection_);
    ASSERT_TRUE(migrated.has_value()) << migrated.error().debug();
  }

  const db::Connection& connection() const { return *connection_; }

  void exec(std::string_view sql) const {
    auto done = connection_->execute(sql);
    // ASSERT in a void helper only returns from the helper; the failing SQL is printed with the
    // error.
    ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().debug();
  }

  // The first column of the first row as text; "NULL" for NULL, "<none>"
  // when there is no row.
  std::string text_of(std::string_view sql) const {
    auto statement = connection_->prepare(sql);
    // Errors come back as text rather than failing here, so that they show up in the caller's
    // EXPECT_EQ mismatch.
    if (!statement) return "<error: " + statement.error().display() + ">";
    auto row = statement->step();
    if (!row) return "<error: " + row.error().display() + ">";
    if (!*row) return "<none>";
    // NULL is detected by the column type before text is read.
    if (statement->column_type(0) == db::ValueType::Null) return "NULL";
    auto text = statement->text(0);
    return text ? std::string(*text) : "<not text>";
  }

  std::int64_t count_of(std::string_view table) const {
    // COUNT is cast to text because text_of only returns text; std::stoll throws if text_of
    // returned an error string.
    return std::stoll(text_of("SELECT CAST(COUNT(*) AS TEXT) FROM " + std::string(table)));
  }

 private:
  std::optional<db::Connection> connection_;
};

}  // namespace mervok_lib::infra::repo::testing
