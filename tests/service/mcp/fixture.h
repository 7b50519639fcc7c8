#pragma once
// A migrated in-memory database with one institution and one category, and
// plain-SQL inserts for asset and snapshot rows.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "infra/db/connection.h"
#include "infra/db/schema.h"

namespace mervok_lib::service::mcp::testing {

// A column and the SQL literal it gets ("'text'", "12.5", "NULL").
using Column = std::pair<std::string_view, std::string_view>;

class QueryDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = infra::db::Connection::open(":memory:");
    ASSERT_TRUE(opened) << opened.error().display();
    conn_.emplace(std::move(*opened));
    auto migrated = infra::db::run_migrations(conn());
    ASSERT_TRUE(migrated) << migrated.error().display();
    exec("INSERT INTO institutions (id, name, institution_type) VALUES ('inst-1', 'Bank', 'bank')");
    exec("INSERT INTO asset_categories (id, institution_id, name) VALUES ('cat-1', 'inst-1', 'Cash')");
  }

  const infra::db::Connection& conn() const { return *conn_; }

  void exec(std::string_view sql) {
    auto done = conn().execute(sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().display();
  }

  // An asset of category cat-1 named "Asset <id>", its other columns at the
  // schema's defaults unless `columns` sets them.
  void add_asset(std::string_view id, std::initializer_list<Column> columns = {}) {
    std::string names = "id";
    std::string values = "'" + std::string(id) + "'";
    bool has_name = false;
    bool has_category = false;
    for (const auto& [name, value] : columns) {
      has_name = has_name || name == "name";
      has_category = has_category || name == "category_id";
      names.append(", ").append(name);
      values.append(", ").append(value);
    }
    if (!has_name) names.append(", name"), values.append(", 'Asset ").append(id).append("'");
    if (!has_category) names.append(", category_id"), values.append(", 'cat-1'");
    exec("INSERT INTO assets (" + names + ") VALUES (" + values + ")");
  }

  // One snapshot of `asset_id` on `date` worth `amount` * `rate`.
  void add_snapshot(std::string_view asset_id, std::string_view date, std::string_view amount,
                    std::string_view rate = "1") {
    const std::string id = std::string(asset_id) + "@" + std::string(date);
    exec("INSERT INTO asset_snapshots (id, asset_id, snapshot_date, amount, currency, exchange_rate) VALUES ('" + id +
         "', '" + std::string(asset_id) + "', '" + std::string(date) + "', '" + std::string(amount) + "', 'CNY', '" +
         std::string(rate) + "')");
  }

 private:
  std::optional<infra::db::Connection> conn_;
};

}  // namespace mervok_lib::service::mcp::testing
