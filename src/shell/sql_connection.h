#pragma once

#include "json.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace quorvalent {

// A failure of a statement or of the connection; the text is SQLite's own, or
// says which argument was unusable.
class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SqlWriteResult {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

struct SqlStatement {
    std::string query;
    Json values = Json::array();
};

// One SQLite connection, used from one thread at a time. Every connection
// enforces foreign keys, runs in defensive mode, cannot load extensions and
// cannot attach other databases.
//
// Values bind to parameters as the page writes them: `$N` takes values[N-1]
// wherever it appears (SQLite itself would number `$2, $1` as 1, 2), any other
// parameter takes the value at its own index. A query may hold several
// statements; they run in order with the same values.
class SqlConnection {
public:
    explicit SqlConnection(const std::filesystem::path& file);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    SqlWriteResult execute(const std::string& query, const Json& values);
    // The rows as JSON objects keyed by column name, in column order.
    OrderedJson select(const std::string& query, const Json& values);
    // All statements in one transaction: either every one takes effect or none.
    std::vector<SqlWriteResult> batch(const std::vector<SqlStatement>& statements);

private:
    // Runs every statement of `query`, adding result rows to `rows` when given.
    SqlWriteResult run(const std::string& query, const Json& values, OrderedJson* rows);
    [[noreturn]] void fail() const;

    sqlite3* db_ = nullptr;
};

}  // namespace quorvalent
