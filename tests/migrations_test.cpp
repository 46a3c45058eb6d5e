/*
 * Checks the migration runner, and the schema it builds, against real SQLite files in temporary
 * folders. Tests enter either through ensure_migrated, which takes a folder, or through run, which
 * takes an open connection and a list of migrations, so that a database can be stopped at an old
 * version. They seed it with plain SQL, migrate the rest of the way and read the result back as
 * text. Seeding connections are mostly closed before ensure_migrated opens the same folder. Error
 * messages are compared whole, so rewording one in the runner fails tests here.
 */
#include "workspace/migrations.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "workspace/config.h"
#include "workspace/sqlite.h"
#include "support/testing.h"

using namespace quenlow;
namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

namespace {

// Writes two lowercase digits per byte, so 10 becomes "0a" and a 48-byte checksum gives 96 digits.
// The buffer holds those two digits and the terminator. Reading each byte as unsigned keeps values
// from 0x80 up from being sign-extended into more digits.
std::string hex(const migrations::Checksum& c) {
  std::string out;
  char buf[3];
  for (unsigned char b : c) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// A connection on <folder>/quenlow.db as the interface opens it (foreign keys on).
sqlite::Db open_db(const fs::path& folder) {
  std::string err;
  auto db = sqlite::open((folder / "quenlow.db").string(),
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, err);
  EXPECT_TRUE(db) << err;
  // SQLite keeps this setting per connection and not in the file, so each open has to make it
  // again. The cascade and foreign key expectations below depend on it.
  EXPECT_TRUE(sqlite::exec(db.get(), "PRAGMA foreign_keys = ON", err)) << err;
  return db;
}

// A failed ASSERT returns from this helper only: the calling test is marked as failed but runs on
// with its next line.
void exec(sqlite3* db, const std::string& sql) {
  std::string err;
  ASSERT_TRUE(sqlite::exec(db, sql, err)) << err << "\n" << sql;
}

// Success gives an empty string, so comparing the result with an expected message also fails when
// a constraint lets the statement through.
std::string exec_error(sqlite3* db, const std::string& sql) {
  std::string err;
  return sqlite::exec(db, sql, err) ? "" : err;
}

// Every row of a query, each as its columns' texts joined by "|".
std::vector<std::string> rows(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* raw = nullptr;
  // Only the first statement of the text is compiled, so callers pass a single query.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite::Stmt s(raw);
  while (sqlite3_step(raw) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(raw); ++c) {
      if (c) row += "|";
      auto t = sqlite3_column_text(raw, c);
      // SQLite returns a null pointer for a NULL column. Writing it as "NULL" keeps it apart from
      // an empty text: a memo without a note reads "n2|second|NULL|0|[]".
      row += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    out.push_back(row);
  }
  return out;
}

std::string one(sqlite3* db, const std::string& sql) {
  auto r = rows(db, sql);
  return r.empty() ? "<none>" : r.front();
}

// Returns a copy, so a test can edit or extend the list without touching the shared table. n must
// not exceed the table's size. Versions count up from 1, so first(5) ends with version 5.
std::vector<migrations::Migration> first(std::size_t n) {
  const auto& all = migrations::migrations();
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The schema as a comparable text: each table's columns with type, null, default and key.
std::vector<std::string> schema(sqlite3* db) {
  std::vector<std::string> out;
  for (const auto& t :
       rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    // The heading ties the column and key lines that follow to their table. Columns come in table
    // order, so two schemas with the same columns in a different order compare as different.
    out.push_back("table " + t);
    for (const auto& c :
         rows(db,
              "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + t + "')"))
      out.push_back("  " + c);
    for (const auto& f : rows(db,
                              "SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM "
                              "pragma_foreign_key_list('" +
                                  t + "')"))
      out.push_back("  fk " + f);
  }
  // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY have no SQL text and are left out.
  // Only an index's name and table are compared, not its columns.
  for (const auto& i : rows(db,
                            "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql "
                            "IS NOT NULL ORDER BY name"))
    out.push_back("index " + i);
  return out;
}

// Ids of two link types that the early migrations seed. They must match the seeded rows: tests
// insert links with them while foreign keys are on, and an unknown id would be rejected.
const char* kMentions = "c9d0e1f2-a3b4-4c5d-6e7f-8a9b0c1d2e3f";
const char* kReferences = "f6a7b8c9-d0e1-4f2a-3b4c-5d6e7f8a9b0c";

}  // namespace

// An applied migration's text must never change: a database that applied it would refuse
// every later run. Add a new migration instead of editing one of these.
TEST(Migrations, TextsArePinnedByChecksum) {
  // clang-format off
  const std::vector<std::pair<std::int64_t, std::string>> golden = {
      {1, "eaab427ee199ef9ffa121b53f636e370ee0d710b612dfff9f344428fef0dbed402dd78d59dee794d19b9410b1ddd4fd4"},  // 0000_initial.sql
      {2, "c0e4a3c13ca924679fb07b417b404500fc7527d8ad07a630d4e05d827cbe1b8dd56d9ba778354675415987e83c32cece"},  // 0001_seed_initial.sql
      {3, "e1b57d63643d2ddc3bd66d4a6cc30739366943d7df05c3768f0366435f809b9a8f143b5bf3b5acf5895bd229dba346c3"},  // 0002_node_embedding.sql
      {4, "1dc631276a6e138354b2d0bd5c52b405d55554857863da1210cfe2f6f6ec6dece05114fe10ec2dc6f16c39cadcba4357"},  // 0003_ai_slot.sql
      {5, "143d13d8150f64e41cc693ba1da8502ac0f5f96672da6f4d29e83c0978e344736eb623835678db7cfb6912a21330c990"},  // 0004_edge_type_description.sql
      {6, "3ace667449857ab1b9473405b453fce9c02e96a8b1dbd2aea85c34fea11a52419cfa89f84f43d34b60a0f9624728da89"},  // 0005_node_url_location.sql
      {7, "ee5f4263c93cf4faef1c9acb9bbe9e1f75bb9cd2df41bb1187eb7830b38875d299d7a51decd647f2528be5bc8580db3c"},  // 0006_rename_event_date.sql
      {8, "7c06c5b6fc6de066ce30ab2cc08737a77a6f48b072555ee80a7cc4f8fa89d82fd6671114b3561a90b9004939e0c1daa5"},  // 0007_app_setting.sql
      {9, "3f2661fd538ce072ddb78a026c674e63e311eba5889303b8151c508291a505666bc59edaf96f473921f718656dc5a6bd"},  // 0008_vault_hidden_payload.sql
      {10, "088d336aa8ece1f2dcc04ff15501bde68b6c2da832dfff8caae43e5adc50f0aa44cc7e2323fe2182d67c7fad32af5406"},  // 0009_image_pool.sql
      {11, "7dc070d036c9c2814f37e2da0d27c09bf9c7ac05e75728c0cbbe4d8c1b31d7d36679aa7586e13d60e5e682e16248cab0"},  // 0010_node_time_descriptor.sql
      {12, "8b1916f4ca0086aae7b1f0bf9132863421dff0035486dd9a5a81d579036f84761993c2ba6d7e01d2a455ac4c590d4a74"},  // 0011_node_search_terms.sql
      {13, "496ca01258a8f103287ee11d4249798217a751d4b75362f5f5ee0258e09b5ba8d8818d74d790f4957fa4752c366751f7"},  // 0012_node_file_reference.sql
      {14, "07c25c98a7382eea508dc51d10c82764889d86048b3ea00ea7778472849108e72ed934477af5897a8cbbe1e066467d16"},  // 0013_tag_description.sql
      {15, "f5dab505ba6a21ff0722edaf234ade37d9656a19c3398d6a3af74e2398fa063c41ef73493487fe0368e5ee5bb3bca570"},  // 0014_draft_queue.sql
      {16, "e78f8a1ecf94b058282e4c46ccb2af6b9ef45e0399366fdea5887d0e606884f68a32bd91f1533bcc61bae75c7f9d078c"},  // 0015_prune_default_edge_types.sql
      {17, "a930af7520b328676b6944514ec170528dfec34b2bf3330373466d7a1e59871cd7995f4e47e4d781deda73716be7eff4"},  // 0016_edge_to_node_index.sql
      {18, "4f84d59d5514a4a9e98809d1d39b10e8f0c861cc0a2f898aed94d76446244cc2147d20fa0ec0d2141e3d593f0076141d"},  // 0017_list_order_indexes.sql
  };
  // clang-format on

  const auto& all = migrations::migrations();
  // A new migration needs this count raised, a line added to the golden list, and the other
  // expectations of 18 in these tests updated.
  ASSERT_EQ(all.size(), 18u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Versions have no gaps: position 0 holds version 1 and position 17 holds version 18. The
    // helper first() relies on this when its argument is read as a version.
    EXPECT_EQ(all[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_TRUE(all[i].transactional);
    ASSERT_LT(i, golden.size());
    // The checksum covers the text as it stands, so a changed comment or line break counts as a
    // change just as a changed statement does.
    EXPECT_EQ(hex(migrations::checksum(all[i].sql)), golden[i].second)
        << "migration " << all[i].version;
  }
  // Positions are one less than versions: all[15] is migration 16, the one that prunes link types.
  EXPECT_EQ(all[1].description, "seed initial tags and edge types");
  EXPECT_EQ(all[15].description, "prune default edge types");
  EXPECT_EQ(all[16].description, "edge target index");
  EXPECT_EQ(all[17].description, "list order indexes");
}

// Runs all migrations on an empty folder, checks tables, seeds, columns and query plans, then
// migrates again to show that a finished database is left as it is.
TEST(Migrations, EmptyFolderGetsTheWholeSchema) {
  TempDir ws;
  auto out = migrations::ensure_migrated(ws.path());
  ASSERT_TRUE(out.ok()) << out.error();
  auto db = open_db(ws.path());
  // WAL mode is stored in the database file, so this new connection reports it although open_db
  // does not set it.
  EXPECT_EQ(one(db.get(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(rows(db.get(),
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> "
                 "'_schema_migrations' ORDER BY name"),
            (std::vector<std::string>{"ai_slot", "app_setting", "draft_queue", "edge", "edge_type",
                                      "image", "implied_tag", "node", "node_embedding",
                                      "node_image", "node_tag", "tag", "vault"}));
  // Read in order: 18 rows, versions 1 to 18, no row with success 0, no negative time, and no
  // checksum shorter than 48 bytes.
  EXPECT_EQ(
      one(db.get(),
          "SELECT count(*), min(version), max(version), min(success), min(execution_time) >= 0, "
          "min(length(checksum)) FROM _schema_migrations"),
      "18|1|18|1|1|48");
  EXPECT_EQ(
      one(db.get(), "SELECT group_concat(name, ',') FROM (SELECT name FROM tag ORDER BY name)"),
      "book,idea,musician,person,place");
  // A fresh database has no links, so pruning removes the other seeded types as unused. The
  // references type stays even without a link and carries its default description.
  EXPECT_EQ(rows(db.get(), "SELECT name, description FROM edge_type"),
            std::vector<std::string>{
                "references|The source memo cites, quotes, or points to the target memo."});
  EXPECT_EQ(one(db.get(), "SELECT count(*) FROM implied_tag"), "1");
  // Compared in table order, without sorting, so a migration that rebuilds the table with its
  // columns moved fails here.
  EXPECT_EQ(
      rows(db.get(), "SELECT name FROM pragma_table_info('node')"),
      (std::vector<std::string>{"id", "created_at", "updated_at", "name", "note", "hidden", "date",
                                "url", "location_label", "location_lat", "location_lng",
                                "encrypted_payload", "cover_image_hash", "date_end",
                                "recurrence_rrule", "search_terms", "file_bookmark", "file_path"}));
  // A memo's incoming links are found by index, not by reading every link; the list's orders
  // (memos by name, links by creation) are read from an index rather than sorted.
  struct Planned {
    const char* query;
    const char* index;
  };
  for (const auto& [query, index] : std::vector<Planned>{
           {"SELECT id FROM edge WHERE to_node_id = 'n'", "edge_to_node_id_idx"},
           {"SELECT rowid FROM node ORDER BY name ASC, id ASC", "node_name_id_idx"},
           {"SELECT id, from_node_id FROM edge ORDER BY created_at ASC, id ASC",
            "edge_created_at_id_idx"},
       }) {
    const auto plan = rows(db.get(), std::string("EXPLAIN QUERY PLAN ") + query);
    auto has = [&](const std::string& text) {
      return std::any_of(plan.begin(), plan.end(), [&](const std::string& step) {
        return step.find(text) != std::string::npos;
      });
    };
    // SQLite writes "USING INDEX name" or "USING COVERING INDEX name". Searching from the word
    // INDEX accepts both forms.
    EXPECT_TRUE(has(std::string("INDEX ") + index)) << query;
    // "USE TEMP B-TREE FOR ORDER BY" is how SQLite reports that it sorts the rows itself. An index
    // can be used and a sort still be needed, hence the separate check.
    EXPECT_FALSE(has("TEMP B-TREE")) << query;
  }
  // Closes this connection, so the second run starts with no other one open on the file.
  db.reset();

  // A second run changes nothing.
  ASSERT_TRUE(migrations::ensure_migrated(ws.path()).ok());
  db = open_db(ws.path());
  EXPECT_EQ(one(db.get(), "SELECT count(*) FROM _schema_migrations"), "18");
}

// From every intermediate version, with a memo, a tag and a link in place, migrating ends in
// the same schema as a fresh database and keeps the data.
TEST(Migrations, EveryIntermediateVersionReachesTheSameSchema) {
  TempDir fresh;
  ASSERT_TRUE(migrations::ensure_migrated(fresh.path()).ok());
  const auto expected = schema(open_db(fresh.path()).get());

  // Starts from versions 1 to 17. Version 18 is the finished schema, which the fresh database
  // already covers.
  for (std::size_t version = 1; version < 18; ++version) {
    TempDir ws;
    {
      auto db = open_db(ws.path());
      ASSERT_TRUE(migrations::run(db.get(), first(version)).ok()) << version;
      // OR IGNORE lets one script fit every start. At version 1 the mentions type is not seeded
      // yet and is inserted here; from version 2 it exists and the insert does nothing; from
      // version 16 it has been pruned as unused and is inserted again.
      exec(db.get(),
           "INSERT INTO node (id, name, note) VALUES ('n1', 'first', 'body'), ('n2', 'second', "
           "NULL);"
           "INSERT OR IGNORE INTO tag (id, name, color_hex) VALUES ('t1', 'mine', '#000000');"
           "INSERT OR IGNORE INTO edge_type (id, name, color_hex) VALUES ('" +
               std::string(kMentions) +
               "', 'mentions', '#14b8a6');"
               "INSERT INTO node_tag (node_id, tag_id) VALUES ('n1', 't1');"
               "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e1', 'n1', "
               "'n2', '" +
               kMentions + "');");
    }
    auto out = migrations::ensure_migrated(ws.path());
    ASSERT_TRUE(out.ok()) << "from version " << version << ": " << out.error();
    auto db = open_db(ws.path());
    EXPECT_EQ(schema(db.get()), expected) << "from version " << version;
    // The script sets neither hidden nor search_terms, so 0 and [] come from the schema, also for
    // memos written before the search_terms column existed.
    EXPECT_EQ(rows(db.get(), "SELECT id, name, note, hidden, search_terms FROM node ORDER BY id"),
              (std::vector<std::string>{"n1|first|body|0|[]", "n2|second|NULL|0|[]"}))
        << version;
    EXPECT_EQ(one(db.get(), "SELECT count(*) FROM node_tag"), "1");
    // The used link type survives the pruning of migration 16.
    EXPECT_EQ(one(db.get(), "SELECT t.name FROM edge e JOIN edge_type t ON t.id = e.edge_type_id"),
              "mentions");
    EXPECT_EQ(one(db.get(), "SELECT max(version) FROM _schema_migrations"), "18");
  }
}

// Stops at version 8 with one hidden and two visible memos, then migrates on. The hidden memo must
// vanish together with every row that refers to it, while the visible memos keep theirs.
TEST(Migrations, Version9DropsHiddenMemosWithTheirLinks) {
  TempDir ws;
  {
    auto db = open_db(ws.path());
    ASSERT_TRUE(migrations::run(db.get(), first(8)).ok());
    // The hidden memo has a link in each direction, e1 into it and e2 out of it, plus a tag and an
    // embedding. Only e3 joins two visible memos, so it is the one link expected to remain.
    exec(db.get(),
         "INSERT INTO node (id, name, hidden) VALUES ('secret', 'plain text secret', 1), ('a', "
         "'visible', 0), ('b', 'other', 0);"
         "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES"
         "  ('e1', 'a', 'secret', '" +
             std::string(kReferences) +
             "'),"
             "  ('e2', 'secret', 'b', '" +
             kReferences +
             "'),"
             "  ('e3', 'a', 'b', '" +
             kReferences +
             "');"
             "INSERT INTO node_tag (node_id, tag_id) VALUES ('secret', "
             "'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d'),"
             "  ('a', 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d');"
             "INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES "
             "('secret', 'e', 1, 'AA==');");
  }
  ASSERT_TRUE(migrations::ensure_migrated(ws.path()).ok());
  auto db = open_db(ws.path());
  EXPECT_EQ(rows(db.get(), "SELECT id FROM node ORDER BY id"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rows(db.get(), "SELECT id FROM edge"), std::vector<std::string>{"e3"});
  EXPECT_EQ(rows(db.get(), "SELECT node_id FROM node_tag"), std::vector<std::string>{"a"});
  EXPECT_EQ(one(db.get(), "SELECT count(*) FROM node_embedding"), "0");
}

// Checks both halves of migration 16: which link types survive, and whether the references type
// gets its default description. Mentions survives because a link uses it, references although no
// link does.
TEST(Migrations, Version16PrunesOnlyUnusedSeededLinkTypes) {
  struct Case {
    const char* name;
    const char* references_description;  // set before migrating (after version 5 adds it)
    const char* expected_description;
  };
  // NULL and an empty text both count as no description and are filled in. A text the user wrote
  // stays as it is.
  std::vector<Case> cases = {
      {"null", nullptr, "The source memo cites, quotes, or points to the target memo."},
      {"empty", "", "The source memo cites, quotes, or points to the target memo."},
      {"user's own", "mine", "mine"},
  };
  for (const auto& c : cases) {
    TempDir ws;
    {
      auto db = open_db(ws.path());
      ASSERT_TRUE(migrations::run(db.get(), first(5)).ok());
      exec(
          db.get(),
          "INSERT INTO node (id, name) VALUES ('a', 'a'), ('b', 'b');"
          "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e', 'a', 'b', '" +
              std::string(kMentions) + "');");
      // For the null case nothing is written, so the column keeps the NULL it had at version 5.
      if (c.references_description)
        exec(db.get(), std::string("UPDATE edge_type SET description = '") +
                           c.references_description + "' WHERE id = '" + kReferences + "'");
    }
    ASSERT_TRUE(migrations::ensure_migrated(ws.path()).ok());
    auto db = open_db(ws.path());
    EXPECT_EQ(rows(db.get(), "SELECT name FROM edge_type ORDER BY name"),
              (std::vector<std::string>{"mentions", "references"}))
        << c.name;
    EXPECT_EQ(one(db.get(), "SELECT description FROM edge_type WHERE id = '" +
                                std::string(kReferences) + "'"),
              c.expected_description)
        << c.name;
  }
}

// Each case spoils the bookkeeping table of a fully migrated database and expects the next run to
// refuse it with an exact message.
TEST(Migrations, RunnerRefusals) {
  struct Case {
    const char* name;
    std::string tamper;  // SQL run on a fully migrated database
    std::string message;
  };
  // The first case marks both 5 and 7 as failed, and the message must name the lower one. The
  // second records version 19, one more than the table of 18 knows. The third replaces a stored
  // checksum.
  std::vector<Case> cases = {
      {"partially applied", "UPDATE _schema_migrations SET success = FALSE WHERE version IN (5, 7)",
       "migration 5 is partially applied; fix and remove row from `_schema_migrations` table"},
      {"newer build",
       "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time) "
       "VALUES (19, 'future', TRUE, x'00', 1)",
       "migration 19 was previously applied but is missing in the resolved migrations"},
      {"modified text", "UPDATE _schema_migrations SET checksum = x'00' WHERE version = 3",
       "migration 3 was previously applied but has been modified"},
  };
  for (const auto& c : cases) {
    TempDir ws;
    ASSERT_TRUE(migrations::ensure_migrated(ws.path()).ok());
    // The temporary connection closes at the end of this statement, before the folder is migrated
    // again.
    exec(open_db(ws.path()).get(), c.tamper);
    auto out = migrations::ensure_migrated(ws.path());
    ASSERT_FALSE(out.ok()) << c.name;
    // ensure_migrated puts "Migration failed: " before the runner's message, while run returns the
    // message bare, as the tests below expect.
    EXPECT_EQ(out.error(), "Migration failed: " + c.message) << c.name;
    // The failure is also kept under the folder's path, where failure_of finds it after the call
    // has returned.
    EXPECT_EQ(migrations::failure_of(ws.str()), out.error()) << c.name;
  }
}

// Marks the last applied migration as failed, then offers the runner the full list. It must stop
// before the 13 pending ones.
TEST(Migrations, PartiallyAppliedStopsBeforeApplyingAnything) {
  TempDir ws;
  auto db = open_db(ws.path());
  ASSERT_TRUE(migrations::run(db.get(), first(5)).ok());
  exec(db.get(), "UPDATE _schema_migrations SET success = FALSE WHERE version = 5");
  auto out = migrations::run(db.get(), migrations::migrations());
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(),
            "migration 5 is partially applied; fix and remove row from `_schema_migrations` table");
  EXPECT_EQ(one(db.get(), "SELECT max(version) FROM _schema_migrations"), "5");
  // ai_slot comes from migration 4 and is present. app_setting comes from migration 8 and must be
  // absent, which shows that no later migration ran.
  EXPECT_EQ(one(db.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'ai_slot'"), "1");
  EXPECT_EQ(one(db.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'app_setting'"), "0");
}

TEST(Migrations, ModifiedTextOfAnAppliedMigrationIsRefused) {
  TempDir ws;
  auto db = open_db(ws.path());
  ASSERT_TRUE(migrations::run(db.get(), first(3)).ok());
  // Takes one migration more than was applied, so version 4 is pending. The edit goes to position
  // 1, which is version 2.
  auto table = first(4);
  table[1].sql += "\n-- a comment is a change too\n";
  EXPECT_EQ(migrations::run(db.get(), table).error(),
            "migration 2 was previously applied but has been modified");
  // ai_slot would come from the pending version 4. Its absence shows that the checksums are
  // compared before anything new is applied.
  EXPECT_EQ(one(db.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'ai_slot'"), "0");
}

TEST(Migrations, FailingMigrationIsRolledBackWhole) {
  TempDir ws;
  auto db = open_db(ws.path());
  auto table = first(2);
  // The first statement is valid and the second names a missing table, so the failure comes when
  // half has already been created.
  table.push_back(
      {3, "broken", "CREATE TABLE half (x integer); INSERT INTO nowhere VALUES (1);", true});
  auto out = migrations::run(db.get(), table);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "while executing migration 3: no such table: nowhere");
  // SQLite can roll back CREATE TABLE, so a migration run in one transaction leaves neither its
  // table nor its version row behind.
  EXPECT_EQ(one(db.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'half'"), "0");
  EXPECT_EQ(one(db.get(), "SELECT max(version) FROM _schema_migrations"), "2");
}

// Covers three folders: one holding a database under the legacy file name, one that does not
// exist, and one whose database file is not a database.
TEST(Migrations, EnsureMigratedAdoptsALegacyFileAndReportsFolderFailures) {
  TempDir ws;
  {
    std::string err;
    auto legacy =
        sqlite::open((ws / "corvel.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, err);
    ASSERT_TRUE(migrations::run(legacy.get(), first(7)).ok());
    exec(legacy.get(), "INSERT INTO node (id, name) VALUES ('old', 'kept')");
  }
  // The old file has to take the current name before migrating. Otherwise a new empty database
  // would be created next to it and the memo would seem lost.
  ASSERT_TRUE(migrations::ensure_migrated(ws.path()).ok());
  EXPECT_FALSE(fs::exists(ws / "corvel.db"));
  EXPECT_EQ(one(open_db(ws.path()).get(), "SELECT name FROM node"), "kept");

  // SQLite can create a missing file but not its missing folder, so opening itself fails and the
  // message differs from that of a failed migration.
  auto missing = ws / "no/such/folder";
  auto out = migrations::ensure_migrated(missing);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "Failed to create database: unable to open database file");
  EXPECT_EQ(migrations::failure_of(missing.string()), out.error());
  // Failures are kept per folder: the one just recorded for the missing folder must not show up
  // for the folder that migrated well.
  EXPECT_FALSE(migrations::failure_of(ws.str()));

  TempDir junk;
  // SQLite does not read the header when it opens a file. The junk is noticed only at the first
  // statement, hence "while executing migrations" in the message below.
  write_file(junk / "quenlow.db", std::string(4096, 'x'));
  out = migrations::ensure_migrated(junk.path());
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "Migration failed: while executing migrations: file is not a database");
}

namespace {

// A database in WAL mode whose last writes are still only in its -wal file, as a crash or a
// copy taken while it was open leaves it.
void write_with_unmerged_log(const fs::path& file, const std::string& sql) {
  std::string err;
  auto db = sqlite::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, err);
  ASSERT_TRUE(db) << err;
  // With automatic checkpoints off, SQLite does not move pages from the log into the main file
  // while the connection is in use.
  exec(db.get(), "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
  // Closing the last connection normally merges the log and deletes it. This switch prevents both,
  // so the -wal file outlives the connection.
  ASSERT_EQ(sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  exec(db.get(), sql);
}

}  // namespace

// SQLite finds a log by the database's name plus "-wal". Renaming the legacy file must therefore
// bring its own log along, and must not let a log already lying under the new name be applied to
// it.
TEST(Migrations, AdoptingALegacyFileNeverReplaysAStrayLog) {
  TempDir ws, elsewhere;
  {
    // The legacy database, its own last memo still in its log.
    std::string err;
    auto legacy =
        sqlite::open((ws / "corvel.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, err);
    ASSERT_TRUE(migrations::run(legacy.get(), first(7)).ok());
    exec(legacy.get(), "INSERT INTO node (id, name) VALUES ('old', 'kept')");
  }
  write_with_unmerged_log(ws / "corvel.db",
                          "INSERT INTO node (id, name) VALUES ('late', 'in the log')");
  // Guards the setup: without a log on disk, the later check for the "late" memo would prove
  // nothing about adopting one.
  ASSERT_TRUE(fs::exists(ws / "corvel.db-wal"));
  // A log of the current name left by some other database, whose own file is gone.
  write_with_unmerged_log(elsewhere / "other.db",
                          "CREATE TABLE other (x); INSERT INTO other VALUES (1)");
  // Copies the log alone, without its database, so it lies exactly where SQLite would look once
  // quenlow.db exists.
  fs::copy_file(elsewhere / "other.db-wal", ws / "quenlow.db-wal");
  const std::string stray = test::read_file(ws / "quenlow.db-wal");

  ASSERT_TRUE(migrations::ensure_migrated(ws.path()).ok());
  EXPECT_FALSE(fs::exists(ws / "corvel.db"));
  EXPECT_FALSE(fs::exists(ws / "corvel.db-wal"));
  auto db = open_db(ws.path());
  // "late" was written only to the legacy log, so finding it shows that the log was adopted with
  // its file and not dropped.
  EXPECT_EQ(rows(db.get(), "SELECT id, name FROM node ORDER BY id"),
            (std::vector<std::string>{"late|in the log", "old|kept"}));
  EXPECT_EQ(one(db.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'other'"), "0");
  // The stray log is kept aside, untouched, not deleted.
  EXPECT_EQ(test::read_file(ws / "quenlow.db-wal.orphan"), stray);
}

// Fills the tables that refer to memos, tags and images, then deletes the parents one by one to
// see which rows go with them and which block the deletion. Invalid inserts follow. The steps
// share one database, so their order matters.
TEST(Schema, CascadesAndConstraints) {
  TempDir ws;
  ASSERT_TRUE(migrations::ensure_migrated(ws.path()).ok());
  auto db = open_db(ws.path());
  sqlite3* d = db.get();
  exec(d,
       "INSERT INTO node (id, name) VALUES ('a', 'a'), ('b', 'b');"
       "INSERT INTO tag (id, name, color_hex) VALUES ('t', 't', '#fff'), ('u', 'u', '#fff'), ('v', "
       "'v', '#fff');"
       "INSERT INTO implied_tag (tag_id, implied_id) VALUES ('t', 'u'), ('v', 't');"
       "INSERT INTO node_tag (node_id, tag_id) VALUES ('a', 't'), ('b', 't');"
       "INSERT INTO image (hash, ext, byte_size) VALUES ('h1', 'png', 1), ('h2', 'png', 1);"
       "INSERT INTO node_image (node_id, hash, source) VALUES ('a', 'h1', 'markdown');"
       "INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES ('a', "
       "'e', 1, 'AA==');"
       "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES"
       "  ('e1', 'a', 'b', '" +
           std::string(kReferences) + "'), ('e2', 'b', 'a', '" + kReferences +
           "');"
           "UPDATE node SET cover_image_hash = 'h2' WHERE id = 'b';");

  // Memo a has a tag, an image, an embedding and a link in each direction. Only the tag row of
  // memo b is left, which gives 1|0|0|0.
  exec(d, "DELETE FROM node WHERE id = 'a'");
  EXPECT_EQ(one(d,
                "SELECT (SELECT count(*) FROM node_tag), (SELECT count(*) FROM node_image), "
                "(SELECT count(*) FROM node_embedding), (SELECT count(*) FROM edge)"),
            "1|0|0|0");
  // Tag t stands on both sides of implied_tag, as the one that implies u and as the one implied by
  // v. Both rows must go, and so must the tag row of memo b.
  exec(d, "DELETE FROM tag WHERE id = 't'");
  EXPECT_EQ(one(d,
                "SELECT (SELECT count(*) FROM node_tag), (SELECT count(*) FROM implied_tag WHERE "
                "'t' IN (tag_id, implied_id))"),
            "0|0");

  // Memo b still uses h2 as its cover. This reference blocks the deletion instead of cascading.
  EXPECT_EQ(exec_error(d, "DELETE FROM image WHERE hash = 'h2'"), "FOREIGN KEY constraint failed");
  EXPECT_EQ(
      exec_error(d, "INSERT INTO node_image (node_id, hash, source) VALUES ('b', 'h2', 'other')"),
      "CHECK constraint failed: node_image_source_check");
  EXPECT_EQ(
      exec_error(
          d, "INSERT INTO vault (id, kdf_salt, kdf_params, wrapped_mek) VALUES (2, 's', 'p', 'w')"),
      "CHECK constraint failed: id");
  exec(d, "INSERT INTO vault (kdf_salt, kdf_params, wrapped_mek) VALUES ('s', 'p', 'w')");
  // The first insert without an id succeeded. The second fails on the id check, so the vault table
  // cannot hold a second row.
  EXPECT_EQ(
      exec_error(d, "INSERT INTO vault (kdf_salt, kdf_params, wrapped_mek) VALUES ('s', 'p', 'w')"),
      "CHECK constraint failed: id");
  // The two rows differ in id but share both ends and the type, and that triple must be unique.
  // The error names these columns, so a link from a memo to itself is not what is refused.
  EXPECT_EQ(exec_error(d,
                       "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES "
                       "('x', 'b', 'b', '" +
                           std::string(kReferences) + "'), ('y', 'b', 'b', '" + kReferences + "')"),
            "UNIQUE constraint failed: edge.from_node_id, edge.to_node_id, edge.edge_type_id");
}
