/*
 * Tests SqlConnection on a fresh SQLite file in a temporary folder. It covers parameter binding,
 * the JSON types of values and columns, error texts, foreign keys, write counts, all-or-nothing
 * batches, and the refusals for attaching, extensions and schema edits. execute and batch return
 * results with rows_affected and last_insert_id, and select returns rows as ordered JSON objects.
 * Failures throw SqlError, whose text is what callers see.
 */
#include "shell/sql_connection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvalent {
namespace {

class SqlConnectionTest : public ::testing::Test {
protected:
    // Declared before db_, so the folder exists when the connection opens its file and is removed
    // only after the connection is destroyed.
    QTemporaryDir dir_;
    SqlConnection db_{std::filesystem::path(dir_.path().toStdString()) / "test.db"};

    // Runs the query and returns the SqlError text, or "no error" if the query succeeds.
    std::string refusal(const std::string& query, const Json& values = Json::array()) {
        try {
            db_.execute(query, values);
        } catch (const SqlError& error) {
            return error.what();
        }
        return "no error";
    }
};

TEST_F(SqlConnectionTest, DollarParametersBindByTheirNumberNotByFirstAppearance) {
    db_.execute("CREATE TABLE t (a TEXT, b TEXT, c TEXT)", Json::array());
    // $N takes value N whatever its place in the query, and a repeated $2 takes the same value
    // twice. Here a = "second", b = "first" and c = "second" || "!" = "second!".
    db_.execute("INSERT INTO t (a, b, c) VALUES ($2, $1, $2 || $3)", Json{"first", "second", "!"});
    // Anonymous parameters keep their positions.
    db_.execute("INSERT INTO t (a, b, c) VALUES (?, ?, ?)", Json{"x", "y", "z"});
    const auto rows =
        db_.select("SELECT a, b, c FROM t WHERE a = $1 OR a = $2 ORDER BY rowid", Json{"second", "x"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (OrderedJson{{"a", "second"}, {"b", "first"}, {"c", "second!"}}));
    EXPECT_EQ(rows[1], (OrderedJson{{"a", "x"}, {"b", "y"}, {"c", "z"}}));
}

TEST_F(SqlConnectionTest, ValuesAndColumnsKeepTheirTypes) {
    db_.execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT, n TEXT, b BLOB, flag INTEGER)", Json::array());
    // The integer 1734400000123 is beyond 32 bits and must come back whole. true is stored as 1,
    // null stays null, and the blob literal reads back as an array of the byte values 0, 255 and
    // 16.
    db_.execute("INSERT INTO t VALUES ($1, $2, $3, $4, X'00FF10', $5)",
                Json{1734400000123LL, 2.5, "你好 \xF0\x9F\x98\x80", nullptr, true});
    const auto rows = db_.select("SELECT * FROM t", Json::array());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(to_json_text(rows[0]),
              R"({"i":1734400000123,"r":2.5,"s":"你好 😀","n":null,"b":[0,255,16],"flag":1})");
}

TEST_F(SqlConnectionTest, UnusableValuesAreRefusedWithATextThatNamesThem) {
    db_.execute("CREATE TABLE t (a, b)", Json::array());
    const struct {
        Json values;
        std::string expected;
    } cases[] = {
        {Json{1, Json::object()},
         "value 2 has unsupported type object: use null, a boolean, a number or a string"},
        {Json{Json::array()},
         "value 1 has unsupported type array: use null, a boolean, a number or a string"},
        {Json{1}, "no value for parameter $2: 1 value(s) given"},
        {Json{1, 18446744073709551615ULL}, "value 2 is too large for an SQLite integer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal("INSERT INTO t VALUES ($1, $2)", c.values), c.expected) << c.values.dump();
    }
    // None of the refused value sets left a row behind.
    EXPECT_EQ(db_.select("SELECT count(*) AS n FROM t", Json::array())[0]["n"], 0);
}

TEST_F(SqlConnectionTest, SqliteErrorTextReachesTheCaller) {
    // SQLite's own message is passed on unchanged.
    EXPECT_EQ(refusal("SELECT * FROM nope"), "no such table: nope");
    EXPECT_EQ(refusal("SELEC 1"), "near \"SELEC\": syntax error");
    db_.execute("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT NOT NULL)", Json::array());
    EXPECT_EQ(refusal("INSERT INTO t VALUES ('a', NULL)"), "NOT NULL constraint failed: t.v");
}

TEST_F(SqlConnectionTest, ForeignKeysAreEnforcedAndCascade) {
    db_.execute("CREATE TABLE sessions (id TEXT PRIMARY KEY)", Json::array());
    db_.execute(
        "CREATE TABLE messages (id TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES sessions(id) ON "
        "DELETE "
        "CASCADE)",
        Json::array());
    // SQLite leaves foreign keys off unless a connection enables them, so this refusal shows that
    // this connection turns them on.
    EXPECT_EQ(refusal("INSERT INTO messages VALUES ('m1', 'missing')"), "FOREIGN KEY constraint failed");
    db_.execute("INSERT INTO sessions VALUES ('s1')", Json::array());
    db_.execute("INSERT INTO messages VALUES ('m1', 's1'), ('m2', 's1')", Json::array());
    const auto deleted = db_.execute("DELETE FROM sessions WHERE id = $1", Json{"s1"});
    EXPECT_EQ(deleted.rows_affected, 1);  // the cascade is not counted as the statement's own
    // Both messages went with their session, even though the DELETE counted only one row.
    EXPECT_EQ(db_.select("SELECT count(*) AS n FROM messages", Json::array())[0]["n"], 0);
}

TEST_F(SqlConnectionTest, WriteResultsCountOnlyTheStatementsOwnRows) {
    const auto created = db_.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", Json::array());
    // A CREATE writes no rows.
    EXPECT_EQ(created.rows_affected, 0);
    const auto inserted = db_.execute("INSERT INTO t (v) VALUES ('a'), ('b'), ('c')", Json::array());
    EXPECT_EQ(inserted.rows_affected, 3);
    // With an INTEGER PRIMARY KEY the three rows get ids 1, 2 and 3, so the last id is 3.
    EXPECT_EQ(inserted.last_insert_id, 3);
    // A statement that writes nothing does not report the previous write's count.
    EXPECT_EQ(db_.execute("CREATE TABLE IF NOT EXISTS t (id INTEGER)", Json::array()).rows_affected, 0);
    // Rows 2 and 3 have an id above 1, so two rows change.
    EXPECT_EQ(db_.execute("UPDATE t SET v = 'z' WHERE id > $1", Json{1}).rows_affected, 2);
    // Several statements in one query run in order with the same values.
    const auto both = db_.execute("UPDATE t SET v = $1 WHERE id = 1; DELETE FROM t WHERE id = 3;", Json{"y"});
    // One row updated plus one row deleted gives 2, because the counts of the statements are
    // summed. After this the table holds id 1 = "y" and id 2 = "z".
    EXPECT_EQ(both.rows_affected, 2);
    // Adding a column (the front end's migration) works in defensive mode.
    db_.execute("ALTER TABLE t ADD COLUMN lane TEXT", Json::array());
    EXPECT_EQ(to_json_text(db_.select("SELECT id, v, lane FROM t ORDER BY id", Json::array())),
              R"([{"id":1,"v":"y","lane":null},{"id":2,"v":"z","lane":null}])");
}

TEST_F(SqlConnectionTest, BatchIsAllOrNothing) {
    db_.execute("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT NOT NULL)", Json::array());
    // Each statement gets its own result. The insert of "b" counts 1, and the update hits both
    // rows, "a" and "b".
    const auto results = db_.batch({{"INSERT INTO t VALUES ($1, $2)", Json{"a", "1"}},
                                    {"INSERT INTO t VALUES ($1, $2)", Json{"b", "2"}},
                                    {"UPDATE t SET v = $1", Json{"3"}}});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].rows_affected, 1);
    EXPECT_EQ(results[2].rows_affected, 2);

    // Each failing batch first deletes both rows, and the count still being 2 afterwards shows the
    // delete was rolled back. The failures are a NOT NULL violation, an unusable bound value, and
    // statements that would commit the transaction or open a savepoint.
    const std::vector<std::vector<SqlStatement>> failing{
        {{"DELETE FROM t", Json::array()}, {"INSERT INTO t VALUES ('c', NULL)", Json::array()}},
        {{"DELETE FROM t", Json::array()}, {"INSERT INTO t VALUES ($1, $2)", Json{"c", Json::object()}}},
        // A statement may not end the batch's transaction early.
        {{"DELETE FROM t", Json::array()}, {"COMMIT", Json::array()}},
        {{"DELETE FROM t", Json::array()}, {"SAVEPOINT s", Json::array()}},
    };
    for (const auto& statements : failing) {
        EXPECT_THROW(db_.batch(statements), SqlError) << statements.back().query;
        EXPECT_EQ(db_.select("SELECT count(*) AS n FROM t", Json::array())[0]["n"], 2)
            << statements.back().query;
    }
    // The connection is usable again after a failed batch.
    EXPECT_EQ(db_.batch({{"DELETE FROM t WHERE id = 'a'", Json::array()}})[0].rows_affected, 1);
}

TEST_F(SqlConnectionTest, AttachAndExtensionsAreRefused) {
    // The attach limit is zero, so any ATTACH fails with SQLite's limit message.
    EXPECT_EQ(refusal("ATTACH DATABASE $1 AS other", Json{(dir_.path() + "/other.db").toStdString()}),
              "too many attached databases - max 0");
    // Loading an extension from SQL is refused with "not authorized".
    EXPECT_EQ(refusal("SELECT load_extension('/tmp/evil.so')"), "not authorized");
    // Defensive mode: the schema cannot be rewritten by hand.
    db_.execute("CREATE TABLE t (a)", Json::array());
    db_.execute("PRAGMA writable_schema = ON", Json::array());
    EXPECT_EQ(refusal("UPDATE sqlite_master SET sql = 'x'"), "table sqlite_master may not be modified");
}

}  // namespace
}  // namespace quorvalent
