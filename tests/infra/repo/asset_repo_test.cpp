/*
 * Exercises the SQLite asset repository against the migrated in-memory database that RepoTest
 * provides. Institutions, categories and assets are written through the repository and read back
 * both through it and with raw SQL via text_of and count_of. Each test seeds the chain in order:
 * institution, then category, then asset, because the foreign keys reject a child whose parent is
 * missing. Several tests plant odd column values with exec and check which ones the row reader
 * maps to defaults and which ones fail the whole read. Write failures carry a context message with
 * the engine error as their only cause, while read failures carry the engine or column error
 * itself.
 */
#include "infra/repo/asset_repo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/log.h"
#include "infra/repo/repo_fixture.h"

namespace mervok_lib::infra::repo::testing {
namespace {

using asset_repo::SqliteAssetRepository;
using domain::asset::Asset;
using domain::asset::AssetLiquidity;
using domain::asset::AssetNature;
using domain::asset::AssetRisk;
using domain::asset::AssetStatus;
using domain::asset::InstitutionType;

// Every field the table stores; created_at and the base-currency twins are
// checked separately.
void expect_stored_fields_equal(const Asset& expected, const Asset& actual) {
  // The sample doubles (12.5, 3.25, 40.625, -1.5 and so on) are exact in binary, so plain
  // EXPECT_EQ holds for them without a tolerance.
  EXPECT_EQ(expected.id, actual.id);
  EXPECT_EQ(expected.category_id, actual.category_id);
  EXPECT_EQ(expected.name, actual.name);
  EXPECT_EQ(expected.currency, actual.currency);
  EXPECT_EQ(expected.current_quantity, actual.current_quantity);
  EXPECT_EQ(expected.current_unit_price, actual.current_unit_price);
  EXPECT_EQ(expected.current_market_value, actual.current_market_value);
  EXPECT_EQ(expected.status, actual.status);
  EXPECT_EQ(expected.nature, actual.nature);
  EXPECT_EQ(expected.liquidity, actual.liquidity);
  EXPECT_EQ(expected.risk, actual.risk);
  EXPECT_EQ(expected.tags, actual.tags);
  EXPECT_EQ(expected.attributes, actual.attributes);
  EXPECT_EQ(expected.adjusted_cost_basis, actual.adjusted_cost_basis);
  EXPECT_EQ(expected.realized_pnl, actual.realized_pnl);
  EXPECT_EQ(expected.cumulative_invested, actual.cumulative_invested);
  EXPECT_EQ(expected.cumulative_withdrawn, actual.cumulative_withdrawn);
  EXPECT_EQ(expected.last_snapshot_value, actual.last_snapshot_value);
  // Both snapshot times are compared; the create test gives them different dates so that a swapped
  // pair of columns would show.
  EXPECT_EQ(expected.last_snapshot_time, actual.last_snapshot_time);
  EXPECT_EQ(expected.latest_snapshot_time, actual.latest_snapshot_time);
}

// Holds the repository in an optional because it can only be built once RepoTest::SetUp has opened
// the connection.
class AssetRepoTest : public RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    // A fatal failure in the base SetUp leaves the connection empty, and connection() would
    // dereference it, so the repository is not built.
    if (HasFatalFailure()) return;
    repo_.emplace(connection());
  }

  // Valid only after a successful SetUp; every call made through it is to a const method.
  const SqliteAssetRepository& repo() const { return *repo_; }

  // Institution 1, category 2 and asset 3 (with the sample's values).
  void seed_one_asset() {
    // The order matters: category 2 references institution 1 and asset 3 references category 2,
    // and the write-failure test shows each insert fails without its parent. An ASSERT here
    // returns only from this helper, not from the calling test.
    ASSERT_TRUE(repo().create_institution(sample_institution(1)).has_value());
    ASSERT_TRUE(repo().create_category(sample_category(2, 1)).has_value());
    ASSERT_TRUE(repo().create_asset(sample_asset(3, 2)).has_value());
  }

 private:
  // Empty until SetUp has a connection to build it on.
  std::optional<SqliteAssetRepository> repo_;
};

// Sets every optional field and nonzero base-currency values, then checks that the stored fields
// come back as written while created_at and the _base fields do not.
TEST_F(AssetRepoTest, CreatedAssetReadsBackWithEngineTimeAndZeroBaseFields) {
  ASSERT_TRUE(repo().create_institution(sample_institution(1)).has_value());
  ASSERT_TRUE(repo().create_category(sample_category(2, 1)).has_value());
  Asset written = sample_asset(3, 2);
  written.tags = {"x", "y"};
  written.attributes = R"({"ticker":"ABC"})";
  written.last_snapshot_value = 38.0;
  written.last_snapshot_time = "2024-04-30";
  written.latest_snapshot_time = "2024-05-01";
  // The five _base values are nonzero so that the zeros expected on read show these values are not
  // carried through the table.
  written.current_base_market_value = 11.0;
  written.adjusted_cost_basis_base = 12.0;
  written.realized_pnl_base = 13.0;
  written.cumulative_invested_base = 14.0;
  written.cumulative_withdrawn_base = 15.0;
  // A sentinel value: the read-back created_at must differ from it and match what the database
  // stored.
  written.created_at = "not written";
  ASSERT_TRUE(repo().create_asset(written).has_value());

  auto read = repo().get_asset(written.id);
  // The result wraps an optional: the outer check is that the query succeeded, the inner one that
  // the row exists.
  ASSERT_TRUE(read.has_value()) << read.error().debug();
  ASSERT_TRUE(read->has_value());
  const Asset& asset = **read;
  expect_stored_fields_equal(written, asset);
  // The expected value is taken from the column itself because the database sets the time, not the
  // record.
  EXPECT_EQ(asset.created_at, text_of("SELECT created_at FROM assets"));
  EXPECT_NE(asset.created_at, "not written");
  EXPECT_EQ(asset.current_base_market_value, 0.0);
  EXPECT_EQ(asset.adjusted_cost_basis_base, 0.0);
  EXPECT_EQ(asset.realized_pnl_base, 0.0);
  EXPECT_EQ(asset.cumulative_invested_base, 0.0);
  EXPECT_EQ(asset.cumulative_withdrawn_base, 0.0);

  // The stored text forms other readers of the table rely on.
  EXPECT_EQ(text_of("SELECT id FROM assets"), "abcdef00-0000-0000-0000-000000000003");
  // Ids are stored as lowercase hyphenated text; test_id puts letters in the id so that the case
  // is visible here.
  EXPECT_EQ(text_of("SELECT category_id FROM assets"), "abcdef00-0000-0000-0000-000000000002");
  // Tags are stored as a compact JSON array with no spaces.
  EXPECT_EQ(text_of("SELECT tags FROM assets"), R"(["x","y"])");
  // The sample's Hidden, Liability, Medium and High are stored as lowercase names.
  EXPECT_EQ(text_of("SELECT status || ',' || nature || ',' || liquidity || ',' || risk FROM assets"),
            "hidden,liability,medium,high");
  // typeof checks the storage class, so a quantity written as text would fail here even if it had
  // the same digits.
  EXPECT_EQ(text_of("SELECT typeof(current_quantity) FROM assets"), "real");
}

// The sample leaves tags empty and attributes and snapshot fields unset; text_of reports a NULL
// cell as the text "NULL".
TEST_F(AssetRepoTest, EmptyTagsAndAbsentOptionalsAreStoredAsEmptyArrayAndNull) {
  seed_one_asset();
  EXPECT_EQ(text_of("SELECT tags FROM assets"), "[]");
  EXPECT_EQ(text_of("SELECT attributes FROM assets"), "NULL");
  EXPECT_EQ(text_of("SELECT last_snapshot_value FROM assets"), "NULL");
  EXPECT_EQ(text_of("SELECT latest_snapshot_time FROM assets"), "NULL");
}

// Covers a quote, a backslash, a newline and an empty tag, each of which needs JSON escaping or
// must survive it.
TEST_F(AssetRepoTest, TagsWithQuotesAreEscapedJson) {
  ASSERT_TRUE(repo().create_institution(sample_institution(1)).has_value());
  ASSERT_TRUE(repo().create_category(sample_category(2, 1)).has_value());
  Asset asset = sample_asset(3, 2);
  asset.tags = {"a\"b", "c\\d", "e\nf", ""};
  ASSERT_TRUE(repo().create_asset(asset).has_value());
  EXPECT_EQ(text_of("SELECT tags FROM assets"), R"(["a\"b","c\\d","e\nf",""])");
  auto read = repo().get_asset(asset.id);
  ASSERT_TRUE(read.has_value() && read->has_value());
  // Reading the row decodes the escapes back into the original characters.
  EXPECT_EQ((*read)->tags, asset.tags);
}

// A missing row is a successful read holding an empty optional, not an error.
TEST_F(AssetRepoTest, GetAssetOfUnknownIdIsAbsentNotAnError) {
  seed_one_asset();
  auto read = repo().get_asset(test_id(99));
  ASSERT_TRUE(read.has_value()) << read.error().debug();
  EXPECT_FALSE(read->has_value());
}

// Changes the category and every enum to a different value, so that any column left out of the
// UPDATE would show on read.
TEST_F(AssetRepoTest, UpdateRewritesEveryStoredField) {
  seed_one_asset();
  // Category 4 must exist first, or moving the asset to it fails the foreign key check, as the
  // write-failure test shows.
  ASSERT_TRUE(repo().create_category(sample_category(4, 1)).has_value());
  Asset changed = sample_asset(3, 4);
  changed.name = "Renamed";
  changed.currency = "EUR";
  changed.current_quantity = 0.0;
  changed.status = AssetStatus::Archived;
  changed.nature = AssetNature::Asset;
  changed.liquidity = AssetLiquidity::Fixed;
  changed.risk = AssetRisk::Medium;
  changed.tags = {"t"};
  changed.attributes = "{}";
  changed.last_snapshot_value = 1.0;
  changed.last_snapshot_time = "2024-01-01";
  changed.latest_snapshot_time = "2024-02-01";
  changed.realized_pnl = 9.0;
  ASSERT_TRUE(repo().update_asset(changed).has_value());

  auto read = repo().get_asset(changed.id);
  ASSERT_TRUE(read.has_value() && read->has_value());
  expect_stored_fields_equal(changed, **read);
  // AssetLiquidity::Fixed is stored as "fixed".
  EXPECT_EQ(text_of("SELECT liquidity FROM assets"), "fixed");
}

// update_asset on an id with no row returns success, and it neither inserts a row nor touches the
// existing one.
TEST_F(AssetRepoTest, UpdateOfUnknownIdSucceedsAndChangesNothing) {
  seed_one_asset();
  Asset stranger = sample_asset(99, 2);
  stranger.name = "Nobody";
  ASSERT_TRUE(repo().update_asset(stranger).has_value());
  EXPECT_EQ(count_of("assets"), 1);
  // "Asset 3" is the seeded sample's name, which is left unchanged.
  EXPECT_EQ(text_of("SELECT name FROM assets"), "Asset 3");
}

// Rows planted with raw SQL, as an older version or a hand edit would leave
// them: the reader falls back instead of failing.
TEST_F(AssetRepoTest, RowReaderFallsBackOnOddButReadableColumns) {
  // set is the body of a SET clause; check states the value the reader falls back to.
  struct Case {
    const char* set;
    std::function<void(const Asset&)> check;
  };
  // Enum text matches case-sensitively ('ARCHIVED' falls back to Active). Tags that are not a JSON
  // array of strings become empty, but JSON with spaces parses. NULL or unmatched nature,
  // liquidity and risk become Asset, VeryHigh and Low. 'fluid' and 'low' are accepted as liquidity
  // aliases. Unreadable money columns become 0, a malformed id becomes nil, and a NULL created_at
  // becomes absent.
  const std::vector<Case> cases = {
      {"status = 'ARCHIVED'", [](const Asset& a) { EXPECT_EQ(a.status, AssetStatus::Active); }},
      {"status = 'archived'", [](const Asset& a) { EXPECT_EQ(a.status, AssetStatus::Archived); }},
      {"tags = 'a,b'", [](const Asset& a) { EXPECT_TRUE(a.tags.empty()); }},
      {"tags = '[1,2]'", [](const Asset& a) { EXPECT_TRUE(a.tags.empty()); }},
      {"tags = '[\"p\", \"q\"]'", [](const Asset& a) { EXPECT_EQ(a.tags, (std::vector<std::string>{"p", "q"})); }},
      {"nature = NULL, liquidity = NULL, risk = NULL",
       [](const Asset& a) {
         // These are the fallbacks for a NULL in each of the three columns.
         EXPECT_EQ(a.nature, AssetNature::Asset);
         EXPECT_EQ(a.liquidity, AssetLiquidity::VeryHigh);
         EXPECT_EQ(a.risk, AssetRisk::Low);
       }},
      {"nature = X'01', liquidity = 'Fixed', risk = 'LOW'",
       [](const Asset& a) {
         // A blob, capitalised text and upper-case text each fall back the same way as NULL.
         EXPECT_EQ(a.nature, AssetNature::Asset);
         EXPECT_EQ(a.liquidity, AssetLiquidity::VeryHigh);
         EXPECT_EQ(a.risk, AssetRisk::Low);
       }},
      {"liquidity = 'fluid'", [](const Asset& a) { EXPECT_EQ(a.liquidity, AssetLiquidity::VeryHigh); }},
      {"liquidity = 'low'", [](const Asset& a) { EXPECT_EQ(a.liquidity, AssetLiquidity::Fixed); }},
      {"adjusted_cost_basis = NULL, realized_pnl = 'abc', cumulative_invested = X'00', cumulative_withdrawn = NULL",
       [](const Asset& a) {
         // Text and blobs in these money columns read as 0 rather than failing, unlike
         // current_quantity in the next test.
         EXPECT_EQ(a.adjusted_cost_basis, 0.0);
         EXPECT_EQ(a.realized_pnl, 0.0);
         EXPECT_EQ(a.cumulative_invested, 0.0);
         EXPECT_EQ(a.cumulative_withdrawn, 0.0);
       }},
      {"id = 'not-a-uuid'", [](const Asset& a) { EXPECT_TRUE(a.id.is_nil()); }},
      {"created_at = NULL", [](const Asset& a) { EXPECT_FALSE(a.created_at.has_value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // Deleting institutions cascades through categories and assets, so each case starts from empty
    // tables; without this the next seed would fail on duplicate ids.
    exec("DELETE FROM institutions");
    seed_one_asset();
    // There is no WHERE clause because the single seeded row is the target.
    exec(std::string("UPDATE assets SET ") + c.set);
    auto all = repo().get_all_assets_raw();
    ASSERT_TRUE(all.has_value()) << all.error().debug();
    ASSERT_EQ(all->size(), 1u);
    c.check(all->front());
  }
}

TEST_F(AssetRepoTest, LiquidityAliasesAreWrittenBackInTheirLevelForm) {
  // Each pair is an alias planted in the column and the level name expected after writing back.
  for (const auto& [stored, written] : {std::pair{"fluid", "very_high"}, std::pair{"low", "fixed"}}) {
    SCOPED_TRACE(stored);
    exec("DELETE FROM institutions");
    seed_one_asset();
    exec(std::string("UPDATE assets SET liquidity = '") + stored + "'");
    auto read = repo().get_asset(test_id(3));
    ASSERT_TRUE(read.has_value() && read->has_value());
    // Writing the read record back stores the enum value it parsed to, so the alias is replaced by
    // its level name.
    ASSERT_TRUE(repo().update_asset(**read).has_value());
    EXPECT_EQ(text_of("SELECT liquidity FROM assets"), written);
  }
}

// An unreadable column fails the row, and with it every read; the error
// names the first such column in the reader's order, not the table's.
TEST_F(AssetRepoTest, UnreadableColumnFailsEveryAssetRead) {
  struct Case {
    const char* set;
    const char* message;
  };
  // The index is the column's position in the reader's query: current_quantity 4, status 7, tags
  // 8, attributes 12, last_snapshot_value 15. With two bad columns, the case with status expects
  // status even though it comes after current_quantity by index.
  const Case cases[] = {
      {"current_quantity = NULL", "Invalid column type Null at index: 4, name: current_quantity"},
      {"last_snapshot_value = 'abc'", "Invalid column type Text at index: 15, name: last_snapshot_value"},
      {"attributes = X'00'", "Invalid column type Blob at index: 12, name: attributes"},
      {"current_quantity = NULL, status = NULL", "Invalid column type Null at index: 7, name: status"},
      {"name = X'00', tags = NULL", "Invalid column type Null at index: 8, name: tags"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    exec("DELETE FROM institutions");
    seed_one_asset();
    exec(std::string("UPDATE assets SET ") + c.set);

    auto all = repo().get_all_assets_raw();
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error().message(), c.message);
    // A read error is the column error itself with no causes, unlike write errors, which wrap the
    // engine error.
    EXPECT_TRUE(all.error().causes().empty());
    // All three read paths are expected to fail with the same message for the same bad row.
    auto by_category = repo().get_assets_by_category(test_id(2));
    ASSERT_FALSE(by_category.has_value());
    EXPECT_EQ(by_category.error().message(), c.message);
    auto one = repo().get_asset(test_id(3));
    ASSERT_FALSE(one.has_value());
    EXPECT_EQ(one.error().message(), c.message);
  }
}

TEST_F(AssetRepoTest, AssetsAreListedByCategory) {
  seed_one_asset();
  ASSERT_TRUE(repo().create_category(sample_category(4, 1)).has_value());
  ASSERT_TRUE(repo().create_asset(sample_asset(5, 4)).has_value());
  ASSERT_TRUE(repo().create_asset(sample_asset(6, 4)).has_value());

  // Category 4 holds assets 5 and 6; asset 3 stays in category 2.
  auto listed = repo().get_assets_by_category(test_id(4));
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 2u);
  for (const Asset& asset : *listed) EXPECT_EQ(asset.category_id, test_id(4));
  // An unknown category gives an empty list, not an error.
  auto none = repo().get_assets_by_category(test_id(99));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  auto all = repo().get_all_assets_raw();
  ASSERT_TRUE(all.has_value());
  // get_all_assets_raw returns every asset regardless of category.
  EXPECT_EQ(all->size(), 3u);
}

// Covers ordering by sort_order and the fallbacks for a row planted with an invalid id, an unknown
// type and a non-boolean visibility.
TEST_F(AssetRepoTest, InstitutionsAreListedBySortOrderWithFallbacks) {
  auto bank = sample_institution(1);
  bank.sort_order = 7;
  bank.is_visible = false;
  // Clearing the icon makes it NULL in the table, and it reads back absent.
  bank.icon.reset();
  ASSERT_TRUE(repo().create_institution(bank).has_value());
  ASSERT_TRUE(repo().create_institution(sample_institution(2)).has_value());
  // A raw row with values the repository would not write: a malformed id, type 'broker', a
  // negative sort_order and is_visible 5.
  exec("INSERT INTO institutions (id, name, institution_type, icon, sort_order, is_visible) "
       "VALUES ('not-a-uuid', 'Broker', 'broker', 'b.png', -3, 5)");
  // Sample institution 2 has sort_order 2, and its CryptoExchange type is stored as
  // "crypto_exchange".
  EXPECT_EQ(text_of("SELECT institution_type FROM institutions WHERE sort_order = 2"), "crypto_exchange");
  // The boolean is stored as the integer 0.
  EXPECT_EQ(text_of("SELECT CAST(is_visible AS TEXT) FROM institutions WHERE sort_order = 7"), "0");

  auto listed = repo().get_all_institutions();
  ASSERT_TRUE(listed.has_value()) << listed.error().debug();
  ASSERT_EQ(listed->size(), 3u);
  // Ascending sort_order (-3, 2, 7) puts the planted broker first and bank 1 last, even though
  // bank 1 was inserted first.
  const auto& broker = (*listed)[0];
  EXPECT_TRUE(broker.id.is_nil());
  EXPECT_EQ(broker.name, "Broker");
  // An unknown type text falls back to Other.
  EXPECT_EQ(broker.institution_type, InstitutionType::Other);
  EXPECT_EQ(broker.icon, "b.png");
  EXPECT_EQ(broker.sort_order, -3);
  // Any nonzero integer reads as visible.
  EXPECT_TRUE(broker.is_visible);
  const auto& second = (*listed)[1];
  EXPECT_EQ(second.id, test_id(2));
  EXPECT_EQ(second.institution_type, InstitutionType::CryptoExchange);
  EXPECT_EQ(second.icon, "icon.png");
  EXPECT_TRUE(second.is_visible);
  const auto& last = (*listed)[2];
  EXPECT_EQ(last.id, test_id(1));
  EXPECT_EQ(last.sort_order, 7);
  EXPECT_FALSE(last.icon.has_value());
  EXPECT_FALSE(last.is_visible);
}

TEST_F(AssetRepoTest, UnreadableInstitutionRowFailsTheList) {
  struct Case {
    const char* set;
    const char* message;
  };
  // 2147483648 is one past the largest 32-bit signed integer, so it is rejected rather than
  // wrapped. A real is rejected rather than truncated, and a NULL boolean fails too. Indexes:
  // institution_type 2, sort_order 4, is_visible 5.
  const Case cases[] = {
      {"sort_order = 2147483648", "Integer 2147483648 out of range at index 4"},
      {"sort_order = 1.5", "Invalid column type Real at index: 4, name: sort_order"},
      {"is_visible = NULL", "Invalid column type Null at index: 5, name: is_visible"},
      // type (2) is read before name (1)
      {"name = X'00', institution_type = X'00'", "Invalid column type Blob at index: 2, name: institution_type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // The institution is deleted between cases so it can be created again with the same id.
    exec("DELETE FROM institutions");
    ASSERT_TRUE(repo().create_institution(sample_institution(1)).has_value());
    exec(std::string("UPDATE institutions SET ") + c.set);
    auto listed = repo().get_all_institutions();
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().message(), c.message);
  }
}

// Category 12 is created before 11 but listed after it, because the list is ordered by sort_order;
// category 10 belongs to institution 2 and is excluded.
TEST_F(AssetRepoTest, CategoriesAreListedPerInstitutionBySortOrder) {
  ASSERT_TRUE(repo().create_institution(sample_institution(1)).has_value());
  ASSERT_TRUE(repo().create_institution(sample_institution(2)).has_value());
  ASSERT_TRUE(repo().create_category(sample_category(12, 1)).has_value());
  ASSERT_TRUE(repo().create_category(sample_category(11, 1)).has_value());
  ASSERT_TRUE(repo().create_category(sample_category(10, 2)).has_value());

  auto listed = repo().get_categories_by_institution(test_id(1));
  ASSERT_TRUE(listed.has_value()) << listed.error().debug();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].id, test_id(11));
  EXPECT_EQ((*listed)[0].institution_id, test_id(1));
  EXPECT_EQ((*listed)[0].name, "Category 11");
  EXPECT_EQ((*listed)[0].sort_order, 11);
  EXPECT_EQ((*listed)[1].id, test_id(12));

  // The planted row has a malformed id and sort_order 0; it is listed first and its id reads as
  // nil rather than failing the list.
  exec("INSERT INTO asset_categories (id, institution_id, name, sort_order) "
       "VALUES ('x', 'abcdef00-0000-0000-0000-000000000001', 'Odd', 0)");
  auto with_odd = repo().get_categories_by_institution(test_id(1));
  ASSERT_TRUE(with_odd.has_value());
  ASSERT_EQ(with_odd->size(), 3u);
  EXPECT_TRUE(with_odd->front().id.is_nil());
  EXPECT_EQ(with_odd->front().name, "Odd");
}

// Each failing write reports its context as the message and the engine error as the single cause.
TEST_F(AssetRepoTest, FailedWritesCarryTheirContextOverTheEngineError) {
  seed_one_asset();
  struct Case {
    const char* name;
    std::function<core::Result<void>()> write;
    const char* context;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"duplicate institution", [&] { return repo().create_institution(sample_institution(1)); },
       "Failed to create institution", "UNIQUE constraint failed: institutions.id"},
      {"category of a missing institution", [&] { return repo().create_category(sample_category(8, 99)); },
       "Failed to create category", "FOREIGN KEY constraint failed"},
      {"asset of a missing category", [&] { return repo().create_asset(sample_asset(8, 99)); },
       "Failed to create asset", "FOREIGN KEY constraint failed"},
      {"duplicate asset", [&] { return repo().create_asset(sample_asset(3, 2)); }, "Failed to create asset",
       "UNIQUE constraint failed: assets.id"},
      {"move to a missing category", [&] { return repo().update_asset(sample_asset(3, 99)); },
       "Failed to update asset", "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = c.write();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), c.context);
    EXPECT_EQ(written.error().causes(), std::vector<std::string>{c.cause});
  }
  // The counts match the seed, so no failed write left a row behind.
  EXPECT_EQ(count_of("institutions"), 1);
  EXPECT_EQ(count_of("asset_categories"), 1);
  EXPECT_EQ(count_of("assets"), 1);
}

TEST_F(AssetRepoTest, DeletingInstitutionsCascadesToEverythingBelow) {
  seed_one_asset();
  // A raw snapshot for asset 3, so that the cascade can be seen to reach the snapshot table too.
  exec("INSERT INTO asset_snapshots (id, asset_id, snapshot_date, amount, currency, exchange_rate) "
       "VALUES ('s', 'abcdef00-0000-0000-0000-000000000003', '2024-01-01', '1', 'USD', '1')");
  // One delete at the top level empties all four tables through the cascade.
  ASSERT_TRUE(repo().delete_all_institutions().has_value());
  EXPECT_EQ(count_of("institutions"), 0);
  EXPECT_EQ(count_of("asset_categories"), 0);
  EXPECT_EQ(count_of("assets"), 0);
  EXPECT_EQ(count_of("asset_snapshots"), 0);
  // Deleting from empty tables is no error.
  EXPECT_TRUE(repo().delete_all_assets().has_value());
  EXPECT_TRUE(repo().delete_all_categories().has_value());
  EXPECT_TRUE(repo().delete_all_institutions().has_value());
}

// Each delete removes its own level and whatever hangs below it, but leaves the levels above it in
// place.
TEST_F(AssetRepoTest, DeletesRemoveOneLevelAndWhatHangsBelowIt) {
  seed_one_asset();
  ASSERT_TRUE(repo().delete_all_assets().has_value());
  EXPECT_EQ(count_of("assets"), 0);
  EXPECT_EQ(count_of("asset_categories"), 1);
  ASSERT_TRUE(repo().delete_all_categories().has_value());
  EXPECT_EQ(count_of("asset_categories"), 0);
  EXPECT_EQ(count_of("institutions"), 1);
}

TEST_F(AssetRepoTest, CreateInstitutionLogsOneInfoRecord) {
  struct Record {
    core::log::Level level;
    std::string target;
    std::string message;
  };
  std::vector<Record> records;
  // The sink appends to a local vector through a reference capture.
  core::log::set_sink([&](core::log::Level level, std::string_view target, std::string_view message) {
    records.push_back({level, std::string(target), std::string(message)});
  });
  auto created = repo().create_institution(sample_institution(1));
  // The sink is cleared before any assertion, because an early return would leave a lambda
  // installed that refers to records after it has gone.
  core::log::set_sink({});
  ASSERT_TRUE(created.has_value());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, core::log::Level::Info);
  // The target is the repository's namespace path.
  EXPECT_EQ(records[0].target, "mervok_lib::infra::repo::asset_repo");
  // The message gives the id as lowercase text and the type as its stored name.
  EXPECT_EQ(records[0].message,
            "Repo: create_institution inserting id: abcdef00-0000-0000-0000-000000000001, type: crypto_exchange");
}

// Without migrations no table exists, so every operation fails at the engine.
TEST(AssetRepoWithoutSchema, EveryOperationFailsWithTheEngineError) {
  auto connection = db::Connection::open(":memory:");
  ASSERT_TRUE(connection.has_value());
  const SqliteAssetRepository repo(*connection);

  auto created = repo.create_institution(sample_institution(1));
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().message(), "Failed to create institution");
  // A create failure wraps the engine error under its context.
  EXPECT_EQ(created.error().causes(), std::vector<std::string>{"no such table: institutions"});

  auto listed = repo.get_all_assets_raw();
  ASSERT_FALSE(listed.has_value());
  // Reads and deletes return the engine error as the message itself, with no causes.
  EXPECT_EQ(listed.error().message(), "no such table: assets");
  EXPECT_TRUE(listed.error().causes().empty());

  auto deleted = repo.delete_all_categories();
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(deleted.error().message(), "no such table: asset_categories");
}

}  // namespace
}  // namespace mervok_lib::infra::repo::testing
