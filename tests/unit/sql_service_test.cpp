#include "shell/sql_service.h"
#include "bridge_test_support.h"
#include "shell/service_args.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvalent {
namespace {

using service_testing::call;
using service_testing::start_call;

class SqlServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // The folder two levels below the temporary one does not exist yet, so the tests can see
    // whether the service creates it.
    std::filesystem::path config_ = std::filesystem::path(dir_.path().toStdString()) / "config" / "app";
    // Built after dir_ and config_, because members are initialised in declaration order.
    SqlService service_{config_};
    const std::string db_ = "sqlite:quorvalent.db";
};

TEST_F(SqlServiceTest, LoadCreatesTheFolderAndFileAndDataSurvivesAReopen) {
    const auto loaded = call(service_, "sql.load", {{"db", db_}});
    ASSERT_TRUE(loaded.ok) << loaded.text;
    // A successful load answers with the address itself as a JSON string, and it creates
    // config/app and the file.
    EXPECT_EQ(loaded.json(), db_);
    EXPECT_TRUE(std::filesystem::is_regular_file(config_ / "quorvalent.db"));
    // Loading again reuses the open connection.
    EXPECT_TRUE(call(service_, "sql.load", {{"db", db_}}).ok);

    ASSERT_TRUE(
        call(service_, "sql.execute", {{"db", db_}, {"query", "CREATE TABLE t (id INTEGER, v TEXT)"}}).ok);
    const auto inserted =
        call(service_, "sql.execute",
             {{"db", db_}, {"query", "INSERT INTO t VALUES ($2, $1)"}, {"values", {"x", 7}}});
    ASSERT_TRUE(inserted.ok) << inserted.text;
    // Results use camelCase keys, unlike the snake_case fields of the connection's own result.
    EXPECT_EQ(inserted.text, R"({"rowsAffected":1,"lastInsertId":1})");

    EXPECT_EQ(call(service_, "sql.close", {{"db", db_}}).text, "true");
    // After a close, calls on the address fail until it is loaded again.
    EXPECT_EQ(call(service_, "sql.select", {{"db", db_}, {"query", "SELECT * FROM t"}}).text,
              "database sqlite:quorvalent.db is not loaded");

    // A second service on the same folder sees the row, so the data reached the file.
    SqlService restarted{config_};
    ASSERT_TRUE(call(restarted, "sql.load", {{"db", db_}}).ok);
    EXPECT_EQ(call(restarted, "sql.select", {{"db", db_}, {"query", "SELECT * FROM t"}}).text,
              R"([{"id":7,"v":"x"}])");
}

TEST_F(SqlServiceTest, OnlyABareFileNameInTheConfigFolderIsAccepted) {
    // Each of these is refused: no prefix, an empty name, parent steps, absolute paths,
    // subfolders, in-memory and URI forms, backslashes, an embedded NUL kept by the explicit
    // length 13, and other schemes.
    for (const std::string& address : std::vector<std::string>{
             "quorvalent.db", "sqlite:", "sqlite:../escape.db", "sqlite:/tmp/abs.db", "sqlite:sub/x.db",
             "sqlite:..", "sqlite::memory:", "sqlite:file:x.db?mode=memory", "sqlite:a\\b.db",
             std::string("sqlite:a\0b.db", 13), "mysql:quorvalent.db"}) {
        const auto answer = call(service_, "sql.load", {{"db", address}});
        EXPECT_FALSE(answer.ok) << address;
        EXPECT_TRUE(
            answer.text.starts_with("invalid args for command sql.load: database address must be \"sqlite:\" "
                                    "followed by a file name"))
            << answer.text;
    }
    // None of the refused addresses created the config folder.
    EXPECT_FALSE(std::filesystem::exists(config_));
    EXPECT_EQ(call(service_, "sql.load", Json::object()).text,
              "invalid args for command sql.load: `db` must be a string");
}

TEST_F(SqlServiceTest, ArgumentsAreCheckedBeforeAnythingRuns) {
    ASSERT_TRUE(call(service_, "sql.load", {{"db", db_}}).ok);
    const struct {
        std::string name;
        Json args;
        std::string expected;
    } cases[] = {
        {"sql.execute",
         {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}},
         "database sqlite:other.db is not loaded"},
        {"sql.execute", {{"db", db_}}, "invalid args for command sql.execute: `query` must be a string"},
        {"sql.select",
         {{"db", db_}, {"query", "SELECT 1"}, {"values", "x"}},
         "invalid args for command sql.select: `values` must be an array"},
        {"sql.batch",
         {{"db", db_}, {"statements", "x"}},
         "invalid args for command sql.batch: `statements` must be an array"},
        {"sql.batch",
         {{"db", db_}, {"statements", {1}}},
         "invalid args for command sql.batch: each statement must be an object {query, values}"},
        {"sql.select",
         {{"db", db_}, {"query", "SELECT $1"}, {"values", {{{"a", 1}}}}},
         "value 1 has unsupported type object: use null, a boolean, a number or a string"},
    };
    for (const auto& c : cases) {
        const auto answer = call(service_, c.name, c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.expected) << c.args.dump();
    }
    // An unknown command name is answered with "not handled" rather than an argument error.
    EXPECT_EQ(call(service_, "sql.drop", {{"db", db_}}).text, "not handled");
}

TEST_F(SqlServiceTest, StatementsRunInArrivalOrderAndBatchRollsBack) {
    ASSERT_TRUE(call(service_, "sql.load", {{"db", db_}}).ok);
    // Queue everything without waiting: the worker must keep the order.
    std::vector<std::future<service_testing::ServiceAnswer>> pending;
    // One CREATE, 50 inserts, a failing batch and a count are all queued before any answer is
    // read.
    pending.push_back(
        start_call(service_, "sql.execute",
                   {{"db", db_}, {"query", "CREATE TABLE t (n INTEGER PRIMARY KEY, v TEXT NOT NULL)"}}));
    for (int n = 1; n <= 50; ++n) {
        pending.push_back(
            start_call(service_, "sql.execute",
                       {{"db", db_}, {"query", "INSERT INTO t VALUES ($1, $2)"}, {"values", {n, "v"}}}));
    }
    pending.push_back(
        start_call(service_, "sql.batch",
                   {{"db", db_},
                    {"statements",
                     {{{"query", "DELETE FROM t"}},
                      {{"query", "INSERT INTO t VALUES ($1, $2)"}, {"values", {1, nullptr}}}}}}));
    pending.push_back(
        start_call(service_, "sql.select", {{"db", db_}, {"query", "SELECT count(*) AS c FROM t"}}));
    // Checks every answer except the last two: the CREATE and all 50 inserts succeed.
    for (std::size_t i = 0; i + 2 < pending.size(); ++i) EXPECT_TRUE(pending[i].get().ok) << i;
    // The batch's DELETE ran, but its insert of a null v failed. The count queued after it still
    // sees 50 rows, so the delete was rolled back and the count ran after the batch.
    EXPECT_EQ(pending[pending.size() - 2].get().text, "NOT NULL constraint failed: t.v");
    EXPECT_EQ(pending.back().get().text, R"([{"c":50}])");

    const auto batch = call(service_, "sql.batch",
                            {{"db", db_},
                             {"statements",
                              {{{"query", "DELETE FROM t WHERE n > $1"}, {"values", {10}}},
                               {{"query", "INSERT INTO t VALUES (100, 'x')"}}}}});
    // Deleting the rows with n > 10 removes rows 11 to 50, which is 40 rows. Its lastInsertId is
    // 50 because the connection's last inserted id is still that of row 50. The insert then
    // reports 100.
    EXPECT_EQ(batch.text, R"([{"rowsAffected":40,"lastInsertId":50},{"rowsAffected":1,"lastInsertId":100}])");
}

TEST_F(SqlServiceTest, CloseWithoutAddressClosesEverything) {
    ASSERT_TRUE(call(service_, "sql.load", {{"db", db_}}).ok);
    ASSERT_TRUE(call(service_, "sql.load", {{"db", "sqlite:second.db"}}).ok);
    // sql.close without db closes every open database. After it the second address is no longer
    // loaded, and the first can be loaded again.
    EXPECT_EQ(call(service_, "sql.close", Json::object()).text, "true");
    EXPECT_FALSE(call(service_, "sql.select", {{"db", "sqlite:second.db"}, {"query", "SELECT 1"}}).ok);
    ASSERT_TRUE(call(service_, "sql.load", {{"db", db_}}).ok);
    EXPECT_EQ(call(service_, "sql.select", {{"db", db_}, {"query", "SELECT 1 AS one"}}).text,
              R"([{"one":1}])");
}

}  // namespace
}  // namespace quorvalent
