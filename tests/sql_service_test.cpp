#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/quote.h"
#include "support/app_home.h"
#include "workspace/config.h"
#include "workspace/migrations.h"
#include "workspace/sql.h"
#include "workspace/sqlite.h"

using namespace quenlow;
namespace fs = std::filesystem;
using test::TempDir;

namespace {

class Sql : public ::testing::Test {
 protected:
  void SetUp() override {
    activate(ws.str());
    services::register_sql(fx.host());
  }
  void activate(const std::string& folder) {
    fs::create_directories(folder);
    ASSERT_TRUE(migrations::ensure_migrated(folder).ok());
    workspace::write_config({folder, {folder}, false});
    db = workspace::connection_string(folder);
  }
  Outcome load(const std::string& label = "main") {
    return fx.call("plugin:sql|load", {{"db", db}}, label);
  }
  Outcome execute(const std::string& query, Json values = Json::array(),
                  const std::string& label = "main") {
    return fx.call("plugin:sql|execute",
                   {{"db", db}, {"query", query}, {"values", std::move(values)}}, label);
  }
  Outcome select(const std::string& query, Json values = Json::array(),
                 const std::string& label = "main") {
    return fx.call("plugin:sql|select",
                   {{"db", db}, {"query", query}, {"values", std::move(values)}}, label);
  }
  Json rows(const std::string& query, Json values = Json::array(),
            const std::string& label = "main") {
    auto out = select(query, std::move(values), label);
    EXPECT_TRUE(out.ok()) << out.error();
    return out.ok() ? out.value() : Json();
  }

  test::AppHome home;
  TempDir ws;
  std::string db;
  test::HostFixture fx;
};

}  // namespace

TEST_F(Sql, LoadOpensOnlyTheActiveWorkspace) {
  auto out = load();
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out.value(), db);

  TempDir other;
  ASSERT_TRUE(migrations::ensure_migrated(other.path()).ok());
  for (const std::string& foreign :
       std::vector<std::string>{workspace::connection_string(other.str()), db + "?mode=rwc",
                                "sqlite:" + ws.str() + "/other.db", "sqlite::memory:",
                                std::string("sqlite:") + ws.str() + "/../" +
                                    ws.path().filename().string() + "/quenlow.db"}) {
    auto refused = fx.call("plugin:sql|load", {{"db", foreign}});
    ASSERT_FALSE(refused.ok()) << foreign;
    EXPECT_EQ(refused.error(), "Refusing to open " + quenlow::quoted(foreign) +
                                   ": it is not the active workspace's database");
  }
  EXPECT_FALSE(fs::exists(ws / "other.db"));

  workspace::write_config({});
  EXPECT_EQ(load().error(), "No active workspace: refusing to open " + quenlow::quoted(db));
}

TEST_F(Sql, FolderWithPercentAndQuestionMarkOpensItsOwnFile) {
  activate((ws / "100% sure?").string());
  ASSERT_TRUE(load().ok()) << load().error();
  ASSERT_TRUE(execute("INSERT INTO app_setting (key, value) VALUES ('k', 'v')").ok());
  std::string err;
  auto direct = sqlite::open((ws / "100% sure?/quenlow.db").string(), SQLITE_OPEN_READONLY, err);
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(direct.get(), "SELECT value FROM app_setting", -1, &raw, nullptr),
            SQLITE_OK);
  sqlite::Stmt s(raw);
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), "v");
}

TEST_F(Sql, BindsValuesAndAnswersRowsInColumnOrder) {
  ASSERT_TRUE(load().ok());
  const std::string hostile = "x'); DROP TABLE node; --";
  auto inserted = execute(
      "INSERT INTO node (id, name, note, hidden, location_lat, date) VALUES (?, ?, ?, ?, ?, ?)",
      {"n1", hostile, nullptr, true, 52.5, 1700000000});
  ASSERT_TRUE(inserted.ok()) << inserted.error();
  EXPECT_EQ(inserted.value().size(), 2u);
  EXPECT_EQ(inserted.value()[0], 1);
  EXPECT_GT(inserted.value()[1].get<std::int64_t>(), 0);

  Json got =
      rows("SELECT name, id, note, hidden, location_lat, date FROM node WHERE id = $1", {"n1"});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(
      got[0].dump(),
      R"({"name":"x'); DROP TABLE node; --","id":"n1","note":null,"hidden":1,"location_lat":52.5,"date":1700000000})");

  // A repeated column name keeps its first place and the later value.
  EXPECT_EQ(rows("SELECT 1 AS a, 2 AS b, 3 AS a")[0].dump(), R"({"a":3,"b":2})");
  // Arrays and objects are bound as their JSON text; false as 0.
  EXPECT_EQ(rows("SELECT ? AS terms, ? AS flag", {Json::array({"a", "b"}), false})[0].dump(),
            R"({"terms":"[\"a\",\"b\"]","flag":0})");
  EXPECT_EQ(rows("SELECT count(*) AS n FROM node WHERE id IN (?, ?)", {"n1", "nope"})[0]["n"], 1);
}

TEST_F(Sql, SelectRunsReturningAndExecuteCountsOwnRows) {
  ASSERT_TRUE(load().ok());
  Json returned = rows("INSERT INTO node (id, name) VALUES (?, ?), (?, ?) RETURNING id, name",
                       {"a", "A", "b", "B"});
  EXPECT_EQ(returned.dump(), R"([{"id":"a","name":"A"},{"id":"b","name":"B"}])");
  ASSERT_TRUE(execute("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES "
                      "('e', 'a', 'b', 'f6a7b8c9-d0e1-4f2a-3b4c-5d6e7f8a9b0c')")
                  .ok());
  // Foreign keys are on: the cascade removes the link, and only the memo row is counted.
  auto deleted = execute("DELETE FROM node WHERE id = ?", {"a"});
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(deleted.value()[0], 1);
  EXPECT_EQ(rows("SELECT count(*) AS n FROM edge")[0]["n"], 0);
  // A statement that changes nothing answers 0, not the previous statement's count.
  EXPECT_EQ(execute("CREATE TABLE IF NOT EXISTS scratch (x)").value()[0], 0);
}

TEST_F(Sql, ErrorsAreSqliteMessages) {
  EXPECT_EQ(execute("SELECT 1").error(), "database " + db + " not loaded");
  ASSERT_TRUE(load().ok());
  EXPECT_EQ(select("SELECT * FROM nope").error(), "no such table: nope");
  ASSERT_TRUE(execute("INSERT INTO node (id, name) VALUES ('a', 'a')").ok());
  EXPECT_EQ(execute("INSERT INTO node (id, name) VALUES ('a', 'again')").error(),
            "UNIQUE constraint failed: node.id");
  EXPECT_EQ(execute("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e', "
                    "'a', 'zz', 'zz')")
                .error(),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(execute("INSERT INTO node (id, name) VALUES (?, ?)", {"only one"}).error(),
            "statement has a parameter 2 but only 1 values were given");
}

TEST_F(Sql, PagesHaveTheirOwnConnectionsAndTransactions) {
  ASSERT_TRUE(load("main").ok());
  ASSERT_TRUE(load("capture").ok());

  ASSERT_TRUE(execute("BEGIN").ok());
  ASSERT_TRUE(execute("INSERT INTO app_setting (key, value) VALUES ('a', '1')").ok());
  ASSERT_TRUE(execute("INSERT INTO app_setting (key, value) VALUES ('b', '2')").ok());
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting", {}, "capture")[0]["n"],
            0);  // not yet committed
  ASSERT_TRUE(execute("COMMIT").ok());
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting", {}, "capture")[0]["n"], 2);

  ASSERT_TRUE(execute("BEGIN").ok());
  ASSERT_TRUE(execute("DELETE FROM app_setting").ok());
  ASSERT_TRUE(execute("ROLLBACK").ok());
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting")[0]["n"], 2);

  // A page reloaded in the middle of a transaction does not inherit it.
  ASSERT_TRUE(execute("BEGIN").ok());
  ASSERT_TRUE(execute("DELETE FROM app_setting").ok());
  ASSERT_TRUE(load().ok());
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting")[0]["n"], 2);
  ASSERT_TRUE(execute("BEGIN").ok());
  ASSERT_TRUE(execute("COMMIT").ok());

  // close forgets only the calling page's connections.
  auto closed = fx.call("plugin:sql|close", Json::object(), "main");
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(closed.value(), true);
  EXPECT_EQ(select("SELECT 1").error(), "database " + db + " not loaded");
  EXPECT_TRUE(select("SELECT 1", {}, "capture").ok());
}

TEST_F(Sql, WorkspaceLeftHalfMigratedIsNotOpened) {
  {
    std::string err;
    auto direct = sqlite::open((ws / "quenlow.db").string(), SQLITE_OPEN_READWRITE, err);
    ASSERT_TRUE(sqlite::exec(
        direct.get(),
        "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time) "
        "VALUES (19, 'future', TRUE, x'00', 1)",
        err));
  }
  ASSERT_FALSE(migrations::ensure_migrated(ws.path()).ok());
  EXPECT_EQ(load().error(),
            "Migration failed: migration 19 was previously applied but is missing in the resolved "
            "migrations");
}

// Rows reach the page as JSON text written straight from SQLite; these are the exact texts,
// one per kind of value (the page reads integers past 2^53 as JSON.parse does).
TEST_F(Sql, AnswersEveryKindOfValueAsTheSameText) {
  ASSERT_TRUE(load().ok());
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
  const std::string wide = "\u0080\u00e9\u2028\u2029\ufeff\uffff\U0001F600\U0010FFFF/";
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string query;
    Json values;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"SELECT 9007199254740993 AS big, -9223372036854775808 AS min, 0 AS zero, -7 AS neg",
       {},
       R"({"ok":[{"big":9007199254740993,"min":-9223372036854775808,"zero":0,"neg":-7}]})"},
      {"SELECT 52.5 AS a, 1.0 AS b, 0.1 AS c, 1e100 AS d, -0.0 AS e, 4.9e-324 AS f, "
       "1.7976931348623157e308 AS g, 9e999 AS inf, -9e999 AS ninf, 123456789.125 AS h, 1e-7 AS i, "
       "1e21 AS j, 3.0e20 AS k",
       {},
       R"({"ok":[{"a":52.5,"b":1.0,"c":0.1,"d":1e+100,"e":-0.0,"f":5e-324,"g":1.7976931348623157e+308,)"
       R"("inf":null,"ninf":null,"h":123456789.125,"i":1e-07,"j":1e+21,"k":3e+20}]})"},
      // Every ASCII character, then characters JSON need not escape (U+2028 included).
      {"SELECT ? AS t", Json::array({ascii + wide}),
       R"({"ok":[{"t":"\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
       R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e)"
       R"(\u001f !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnop)"
       R"(qrstuvwxyz{|}~)"
       "\x7f" +
           wide + R"("}]})"},
      // Bytes that are no UTF-8 (a lone surrogate's, a cut-off sequence, overlongs) become U+FFFD.
      {"SELECT CAST(x'41ff42eda080c3' AS TEXT) AS bad, CAST(x'f4908080e08080c0afedbfbf' AS TEXT) "
       "AS worse",
       {},
       R"({"ok":[{"bad":"A)" + R + "B" + R + R + R + R + R"(","worse":")" + R + R + R + R + R + R +
           R + R + R + R + R + R + R"("}]})"},
      {"SELECT x'00ff10' AS b, x'' AS e, zeroblob(2) AS z, NULL AS n",
       {},
       R"({"ok":[{"b":[0,255,16],"e":[],"z":[0,0],"n":null}]})"},
      // Keys are escaped too; a repeated name keeps its first place and the later value.
      {"SELECT 1 AS \"a\"\"b\", 2 AS \"tab\tx\\\", 3 AS a, 4 AS a, 5 AS \"\u00e9\"",
       {},
       R"({"ok":[{"a\"b":1,"tab\tx\\":2,"a":4,")"
       "\u00e9"
       R"(":5}]})"},
      {"SELECT 1 AS a WHERE 0", {}, R"({"ok":[]})"},
      {"SELECT 1 AS a; SELECT 2 AS b UNION ALL SELECT 3",
       {},
       R"({"ok":[{"a":1},{"b":2},{"b":3}]})"},
      {"SELECT * FROM nope", {}, R"({"err":"no such table: nope"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Json values = c.values.is_null() ? Json::array() : c.values;
    EXPECT_EQ(fx.reply("plugin:sql|select", {{"db", db}, {"query", c.query}, {"values", values}}),
              c.reply);
  }
}

// A column the page names as JSON reaches it as the value its text holds, inside the same
// answer: the text as it is when it is one JSON value, whatever its strings hold; any other
// text fails the statement rather than break the answer around it.
TEST_F(Sql, ColumnsNamedAsJsonGoOutAsTheValuesTheyHold) {
  ASSERT_TRUE(load().ok());
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  // Quotes, backslashes, control characters, characters beyond ASCII (U+2028 among them).
  const std::string name = "a \"quoted\" \\ back\x01\t\u00e9\u2028\U0001F600";
  ASSERT_TRUE(
      execute("INSERT INTO node (id, name, note) VALUES ('n', ?, CAST(x'41ff' AS TEXT))", {name})
          .ok());
  auto reply = [&](const std::string& query, Json json) {
    return fx.reply("plugin:sql|select",
                    {{"db", db}, {"query", query}, {"values", Json::array()}, {"json", json}});
  };
  struct Case {
    std::string query;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"SELECT json_group_array(name) AS j, json_object('note', note) AS o, name AS plain FROM "
       "node",
       "{\"ok\":[{\"j\":[\"a \\\"quoted\\\" \\\\ back\\u0001\\t\u00e9\u2028\U0001F600\"],"
       "\"o\":{\"note\":\"A" +
           R +
           "\"},"
           "\"plain\":\"a \\\"quoted\\\" \\\\ back\\u0001\\t\u00e9\u2028\U0001F600\"}]}"},
      // Stored JSON text goes out as it is, white space and all; NULL and numbers as they are.
      {"SELECT ' [1, \"x\\\"\" , {}] ' AS j, NULL AS n, 2.5 AS r, '[1]' AS plain",
       "{\"ok\":[{\"j\": [1, \"x\\\"\" , {}] ,\"n\":null,\"r\":2.5,\"plain\":\"[1]\"}]}"},
      {"SELECT '{\"a\":1}' AS j UNION ALL SELECT '\"\\u2028\"'",
       R"({"ok":[{"j":{"a":1}},{"j":"\u2028"}]})"},
  };
  const Json json = {"j", "o", "n", "r"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(reply(c.query, json), c.reply);
  }
  for (const char* bad :
       {"'plain text'", "'[1,'", "'[1] [2]'", "'\"open'", "'{\"a\":1}}'", "''", "x'5b315d'"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(reply(std::string("SELECT ") + bad + " AS j", json),
              R"({"err":"column \"j\" holds no JSON text"})");
  }
  EXPECT_EQ(reply("SELECT 1 AS j", Json::array({1})),
            "{\"err\":\"invalid args `json` for command `plugin:sql|select`: invalid type: "
            "integer `1`, expected a string\"}");

  // An answer of many megabytes, longer than the main thread's try.
  const std::string big =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
      "SELECT json_group_array(json_array(x, 'q\"\\' || x || char(8232, 233))) AS j FROM c";
  std::string text = reply(big, json);
  EXPECT_GT(text.size(), 6'000'000u);
  EXPECT_TRUE(text.starts_with("{\"ok\":[{\"j\":[[1,\"q\\\"\\\\1\u2028\u00e9\"],[2,"))
      << text.substr(0, 40);
  Json got = Json::parse(text);
  ASSERT_EQ(got["ok"][0]["j"].size(), 300000u);
  EXPECT_EQ(got["ok"][0]["j"].back(), Json::array({300000, "q\"\\300000\u2028\u00e9"}));
}

// Selects are first tried on the main thread, where the page's call arrives. A call that try
// cannot finish (a write among its statements, a read longer than its share of time) runs
// whole on a runtime thread, with nothing applied twice and no row lost.
TEST_F(Sql, SelectsTheMainThreadGivesBackAnswerWhole) {
  ASSERT_TRUE(load().ok());
  const std::string counted =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) ";
  Json many = rows(counted + "SELECT x FROM c");
  ASSERT_EQ(many.size(), 200000u);
  EXPECT_EQ(many.back()["x"], 200000);

  Json mixed = rows(
      "SELECT 1 AS a; INSERT INTO app_setting (key, value) VALUES ('k', 'v') RETURNING key; "
      "SELECT count(*) AS n FROM app_setting",
      {});
  EXPECT_EQ(mixed.dump(), R"([{"a":1},{"key":"k"},{"n":1}])");
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting")[0]["n"], 1);
}

// The main thread's try never waits for a lock, but the page's connection still does.
TEST_F(Sql, WritesStillWaitForALockAfterAQuickSelect) {
  ASSERT_TRUE(load().ok());
  EXPECT_EQ(rows("SELECT 1 AS a").dump(), R"([{"a":1}])");
  std::string err;
  auto other = sqlite::open((ws / "quenlow.db").string(), SQLITE_OPEN_READWRITE, err);
  ASSERT_TRUE(sqlite::exec(other.get(), "BEGIN IMMEDIATE", err)) << err;
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string ignored;
    sqlite::exec(other.get(), "COMMIT", ignored);
  });
  auto written = execute("INSERT INTO app_setting (key, value) VALUES ('k', 'v')");
  release.join();
  EXPECT_TRUE(written.ok()) << written.error();
}

// A page's read that finds its connection busy with a long one answers beside it, unless it
// must see what the page's open transaction wrote, or it writes.
TEST_F(Sql, AReadDoesNotWaitBehindALongOneOutsideATransaction) {
  ASSERT_TRUE(load().ok());
  ASSERT_TRUE(execute("INSERT INTO app_setting (key, value) VALUES ('a', '1')").ok());
  const std::string slow =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 6000000) "
      "SELECT count(*) AS n FROM c";
  auto in_the_background = [&](std::atomic<bool>& done) {
    return std::thread([&] {
      EXPECT_TRUE(select(slow).ok());
      done = true;
    });
  };
  // Long enough for the slow read to hold the connection.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };

  std::atomic<bool> first{false};
  std::thread reading = in_the_background(first);
  settle();
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting")[0]["n"], 1);
  // Beside it, a column named as JSON goes out as its value too.
  EXPECT_EQ(fx.reply("plugin:sql|select",
                     {{"db", db},
                      {"query", "SELECT json_group_array(key) AS k FROM app_setting"},
                      {"json", {"k"}}}),
            R"({"ok":[{"k":["a"]}]})");
  EXPECT_FALSE(first) << "the read waited for the long one";
  // A select that writes waits its turn, and its row is written once.
  EXPECT_EQ(rows("INSERT INTO app_setting (key, value) VALUES ('b', '2') RETURNING key").dump(),
            R"([{"key":"b"}])");
  reading.join();
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting")[0]["n"], 2);

  // Inside the page's transaction a read sees its uncommitted writes.
  ASSERT_TRUE(execute("BEGIN").ok());
  ASSERT_TRUE(execute("DELETE FROM app_setting").ok());
  std::atomic<bool> second{false};
  reading = in_the_background(second);
  settle();
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting")[0]["n"], 0);
  reading.join();
  ASSERT_TRUE(execute("ROLLBACK").ok());
  EXPECT_EQ(rows("SELECT count(*) AS n FROM app_setting")[0]["n"], 2);
}
