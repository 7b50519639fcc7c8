/*
 * Tests two helpers from the group timeline code. keep_first_half shrinks a list of ids to its
 * first half, rounded up, and read_asset_ids reads asset ids from a database file. The second test
 * migrates a database in a temporary directory and lets the connection go out of scope, then reads
 * the file back by its path.
 */
#include "bin/pacelot/group_timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bin/pacelot/temp_dir.h"
#include "infra/db/connection.h"
#include "infra/db/schema.h"

namespace pacelot {
namespace {

TEST(KeepFirstHalf, RoundsUp) {
  const std::vector<std::string> ids{"a", "b", "c", "d", "e"};
  // kept[n] is the expected length for n ids, (n + 1) / 2: for example 5 ids keep 3 and 1 id keeps
  // 1.
  const std::size_t kept[] = {0, 1, 1, 2, 2, 3};
  for (std::size_t n = 0; n <= ids.size(); ++n) {
    std::vector<std::string> subset(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n));
    keep_first_half(subset);
    EXPECT_EQ(subset, std::vector<std::string>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(kept[n])))
        << n;
  }
}

TEST(ReadAssetIds, ByteOrderAndUnreadableIdsSkipped) {
  testing::TempDir dir;
  const auto file = dir / "read.db";
  {
    auto opened = mervok_lib::infra::db::Connection::open(file.string());
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    ASSERT_TRUE(mervok_lib::infra::db::run_migrations(*opened).has_value());
    // The institution and category rows give the asset rows the category they refer to.
    for (const char* sql : {
             "INSERT INTO institutions (id, name, institution_type) VALUES ('i', 'I', 'bank')",
             "INSERT INTO asset_categories (id, institution_id, name) VALUES ('c', 'i', 'C')",
             // A blob id cannot be read as text; the lower-case "b" sorts
             // after the upper-case "B" in byte order.
             "INSERT INTO assets (id, category_id, name) VALUES ('b', 'c', 'x'), (X'00', 'c', 'x'), "
             "('B', 'c', 'x'), ('a', 'c', 'x')",
         }) {
      auto done = opened->execute(sql);
      ASSERT_TRUE(done.has_value()) << sql << "\n" << done.error().debug();
    }
  }
  // The X'00' id is absent from the result. The rest come in byte order, so "B" (0x42) precedes
  // "a" (0x61).
  EXPECT_EQ(read_asset_ids(file), (std::vector<std::string>{"B", "a", "b"}));
}

}  // namespace
}  // namespace pacelot
