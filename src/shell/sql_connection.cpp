/*
 * Wraps one SQLite connection for queries sent from a page: the constructor opens or creates the
 * file and restricts the connection, and execute, select and batch all go through run. Run
 * prepares the query one statement at a time, binds the same JSON values to each, collects rows
 * when asked and adds up changed rows. Batch wraps several runs in one immediate transaction, with
 * an authorizer that refuses transaction statements until just before its own COMMIT.
 */
#include "sql_connection.h"

#include <sqlite3.h>

#include <charconv>
#include <limits>
#include <memory>

namespace quorvalent {
namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// The page's index (1-based) of the value for parameter `index`: N for `$N`,
// the parameter's own index otherwise.
int value_number(sqlite3_stmt* statement, int index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    // For "WHERE a = $2 OR b = $1", SQLite numbers $2 as parameter 1 and $1 as 2, so parameter 1
    // takes values[1] and parameter 2 takes values[0]; "$0", "$x" or ":x" keep their own index.
    if (name && name[0] == '$' && name[1] != '\0') {
        const std::string_view digits(name + 1);
        int number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc{} && end == digits.data() + digits.size() && number > 0) return number;
    }
    return index;
}

std::string parameter_label(sqlite3_stmt* statement, int index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    // An anonymous ? parameter has no name, so its label is "?" followed by its index, like "?3".
    return name ? std::string(name) : "?" + std::to_string(index);
}

void bind_value(sqlite3_stmt* statement, int index, const Json& value, int number) {
    int rc = SQLITE_OK;
    switch (value.type()) {
        case Json::value_t::null:
            rc = sqlite3_bind_null(statement, index);
            break;
        case Json::value_t::boolean:
            // Booleans are stored as 1 or 0.
            rc = sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
            break;
        case Json::value_t::number_integer:
            rc = sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned: {
            const auto unsigned_value = value.get<std::uint64_t>();
            // Unsigned numbers up to 9223372036854775807 fit; larger ones fail rather than wrap
            // negative.
            if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                throw SqlError("value " + std::to_string(number) + " is too large for an SQLite integer");
            }
            rc = sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(unsigned_value));
            break;
        }
        case Json::value_t::number_float:
            rc = sqlite3_bind_double(statement, index, value.get<double>());
            break;
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            // SQLITE_TRANSIENT makes SQLite copy the text before this call returns.
            rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        default:
            // Arrays, objects and any other JSON type end here.
            throw SqlError("value " + std::to_string(number) + " has unsupported type " +
                           std::string(value.type_name()) + ": use null, a boolean, a number or a string");
    }
    if (rc != SQLITE_OK) throw SqlError(sqlite3_errstr(rc));
}

void bind_values(sqlite3_stmt* statement, const Json& values) {
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        const int number = value_number(statement, index);
        // With two values, a parameter $3 throws "no value for parameter $3: 2 value(s) given";
        // values beyond the highest number are ignored, and number is at least 1, so number - 1 is
        // a valid index.
        if (static_cast<std::size_t>(number) > values.size()) {
            throw SqlError("no value for parameter " + parameter_label(statement, index) + ": " +
                           std::to_string(values.size()) + " value(s) given");
        }
        bind_value(statement, index, values[number - 1], number);
    }
}

OrderedJson column_value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(statement, column);
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return std::string(text, sqlite3_column_bytes(statement, column));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
            OrderedJson array = OrderedJson::array();
            // A blob becomes an array of byte values from 0 to 255.
            for (int i = 0, size = sqlite3_column_bytes(statement, column); i < size; ++i)
                array.push_back(bytes[i]);
            return array;
        }
        default:
            return nullptr;
    }
}

OrderedJson row_object(sqlite3_stmt* statement) {
    OrderedJson row = OrderedJson::object();
    for (int column = 0, count = sqlite3_column_count(statement); column < count; ++column) {
        // Two columns with the same name share one key, which keeps the later column's value.
        row[sqlite3_column_name(statement, column)] = column_value(statement, column);
    }
    return row;
}

// While it lives, statements may not end or split the batch's own transaction.
class TransactionControlRefused {
public:
    explicit TransactionControlRefused(sqlite3* db) : db_(db) {
        // The authorizer is consulted while statements are prepared, so a BEGIN, COMMIT, ROLLBACK,
        // SAVEPOINT or RELEASE fails to prepare and run throws.
        sqlite3_set_authorizer(db_, refuse, nullptr);
    }
    ~TransactionControlRefused() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
    TransactionControlRefused(const TransactionControlRefused&) = delete;
    TransactionControlRefused& operator=(const TransactionControlRefused&) = delete;

private:
    static int refuse(void*, int action, const char*, const char*, const char*, const char*) {
        return action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT ? SQLITE_DENY : SQLITE_OK;
    }
    sqlite3* db_;
};

}  // namespace

SqlConnection::SqlConnection(const std::filesystem::path& file) {
    const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still leave a handle, which carries the detailed message and must be
        // closed.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError(message);
    }
    // Statements come from the page: keep them to this one file and to SQL alone.
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // A locked database is retried for up to five seconds before the statement fails.
    sqlite3_busy_timeout(db_, 5000);
    int foreign_keys = 0;
    // The call writes the resulting setting into foreign_keys, which confirms that the switch took
    // effect.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &foreign_keys);
    if (foreign_keys != 1) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError("cannot enable foreign keys");
    }
}

SqlConnection::~SqlConnection() {
    sqlite3_close_v2(db_);
}

void SqlConnection::fail() const {
    throw SqlError(sqlite3_errmsg(db_));
}

SqlWriteResult SqlConnection::run(const std::string& query, const Json& values, OrderedJson* rows) {
    // Values must be an array even when the query has no parameters.
    if (!values.is_array()) throw SqlError("values must be an array");
    SqlWriteResult result;
    const char* next = query.c_str();
    const char* const end = next + query.size();
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        // next advances past each prepared statement; a failure at any statement throws, and
        // outside batch the statements before it have already taken effect.
        if (sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &raw, &next) != SQLITE_OK) fail();
        const StatementPtr statement(raw);
        if (!statement) continue;  // only white space or a comment was left
        bind_values(statement.get(), values);
        // For an INSERT of 3 rows followed by a SELECT, the total moves only for the INSERT, so
        // rows_affected ends at 3, not 6.
        const auto changes_before = sqlite3_total_changes64(db_);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            if (rows) rows->push_back(row_object(statement.get()));
        }
        if (rc != SQLITE_DONE) fail();
        // sqlite3_changes keeps the last write's count across other statements.
        if (sqlite3_total_changes64(db_) != changes_before) result.rows_affected += sqlite3_changes64(db_);
    }
    // This is the connection's most recent insert rowid, which may come from an earlier call when
    // this query inserted nothing.
    result.last_insert_id = sqlite3_last_insert_rowid(db_);
    return result;
}

SqlWriteResult SqlConnection::execute(const std::string& query, const Json& values) {
    // Execute passes no row list, so any rows a SELECT yields are stepped through and dropped.
    return run(query, values, nullptr);
}

OrderedJson SqlConnection::select(const std::string& query, const Json& values) {
    OrderedJson rows = OrderedJson::array();
    run(query, values, &rows);
    return rows;
}

std::vector<SqlWriteResult> SqlConnection::batch(const std::vector<SqlStatement>& statements) {
    // IMMEDIATE takes the write lock at the start, so lock contention surfaces at BEGIN, after the
    // busy timeout, rather than partway through the statements.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    std::vector<SqlWriteResult> results;
    try {
        {
            // The guard's scope closes before COMMIT, since its authorizer would refuse COMMIT
            // itself.
            const TransactionControlRefused guard(db_);
            for (const auto& statement : statements) {
                results.push_back(run(statement.query, statement.values, nullptr));
            }
        }
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    } catch (...) {
        // Still inside the transaction (a failed COMMIT included): undo all of it.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return results;
}

}  // namespace quorvalent
