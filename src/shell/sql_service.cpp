/*
 * Serves the sql.load, sql.execute, sql.select, sql.batch and sql.close bridge calls for databases
 * addressed as "sqlite:<name>". The databases live in a map keyed by address. handle picks the
 * operation from the call name. load, run_on_database and close read their arguments on the
 * calling thread, then queue work on that database's one-thread pool, so its statements run one
 * after another in arrival order. run_on_database refuses an address that was never loaded, and a
 * queued job refuses one whose connection is missing. Replies are resolved or rejected from worker
 * threads, and the destructor runs shutdown.
 */
#include "sql_service.h"

#include "app_paths.h"
#include "service_args.h"
#include "shell_app.h"
#include "sql_connection.h"

#include <QThreadPool>

namespace quorvalent {
namespace {

// Every database address must start with this prefix; database_file_name strips exactly its length
// from the front.
constexpr std::string_view kScheme = "sqlite:";

// Shared by two cases: run_on_database uses it for an address absent from the map, and a queued
// job uses it for an entry whose connection is null.
std::string not_loaded(const std::string& address) {
    return "database " + address + " is not loaded";
}

// Shape of an execute answer and of each batch entry; OrderedJson keeps rowsAffected before
// lastInsertId in the text.
OrderedJson write_result_json(const SqlWriteResult& result) {
    return OrderedJson{{"rowsAffected", result.rows_affected}, {"lastInsertId", result.last_insert_id}};
}

// A missing or null `values` becomes an empty array, meaning no bound values. Any other non-array
// value is refused; for example {"values": 3} throws InvalidArgument.
Json values_arg(const Json& args) {
    const auto it = args.find("values");
    if (it == args.end() || it->is_null()) return Json::array();
    if (!it->is_array()) throw InvalidArgument("`values` must be an array");
    return *it;
}

// Every batch entry is read before anything is queued, so one malformed entry rejects the whole
// call. An empty array passes and yields no statements.
std::vector<SqlStatement> statements_arg(const Json& args) {
    const auto it = args.find("statements");
    if (it == args.end() || !it->is_array()) throw InvalidArgument("`statements` must be an array");
    std::vector<SqlStatement> statements;
    for (const Json& entry : *it) {
        if (!entry.is_object()) throw InvalidArgument("each statement must be an object {query, values}");
        statements.push_back({required_string(entry, "query"), values_arg(entry)});
    }
    return statements;
}

}  // namespace

// Keeps only a bare file name, so joining it to config_folder_ cannot leave that folder.
// "sqlite:app.db" gives "app.db". "sqlite:", "sqlite:.", "sqlite:..", "sqlite:a/b" and
// "sqlite:c:x" are all refused.
std::string database_file_name(const std::string& address) {
    const auto refuse = [&] {
        return InvalidArgument("database address must be \"sqlite:\" followed by a file name, got \"" +
                               address + "\"");
    };
    if (!address.starts_with(kScheme)) throw refuse();
    std::string name = address.substr(kScheme.size());
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos) {
        throw refuse();
    }
    return name;
}

// Per-address state: a serial worker and the connection that only its jobs touch.
struct SqlService::Database {
    Database() {
        // A single thread turns the pool into a queue that runs jobs in the order they were
        // started. The negative expiry keeps that thread alive between jobs.
        worker.setMaxThreadCount(1);
        worker.setExpiryTimeout(-1);
    }
    QThreadPool worker;
    std::unique_ptr<SqlConnection> connection;
};

SqlService::SqlService(std::filesystem::path config_folder) : config_folder_(std::move(config_folder)) {}

SqlService::~SqlService() {
    shutdown();
}

bool SqlService::handle(const BridgeCall& call, ReplyPtr reply) {
    // Call names have the form "sql.<op>", so the op starts after the prefix and its dot; for
    // example "sql.batch" gives "batch".
    const std::string op = call.name.substr(prefix().size() + 1);
    // Unknown ops return false without touching the reply, so another service can take the call.
    if (op != "load" && op != "execute" && op != "select" && op != "batch" && op != "close") return false;
    try {
        if (op == "load") {
            load(call.args, reply);
        } else if (op == "close") {
            close(call.args, reply);
        } else {
            run_on_database(op, call.args, reply);
        }
    } catch (const InvalidArgument& error) {
        reply->reject(invalid_args(call, error.what()));
    }
    return true;
}

void SqlService::load(const Json& args, ReplyPtr reply) {
    const std::string address = required_string(args, "db");
    const std::filesystem::path file = config_folder_ / database_file_name(address);
    // operator[] inserts an empty pointer for a new address, which the next line fills. A repeated
    // load reuses the entry and its worker.
    auto& database = databases_[address];
    if (!database) database = std::make_shared<Database>();
    // The connection is opened on the worker, so it is only ever touched there. If a connection is
    // already open, the job just answers with the address.
    database->worker.start([database = database.get(), file, address, reply] {
        try {
            if (!database->connection) {
                // Creates the folder for the file first. Any exception from this or from opening
                // the connection becomes a rejection below.
                std::filesystem::create_directories(file.parent_path());
                database->connection = std::make_unique<SqlConnection>(file);
            }
            reply->resolve(address);
        } catch (const std::exception& error) {
            reply->reject(error.what());
        }
    });
}

void SqlService::run_on_database(const std::string& op, const Json& args, ReplyPtr reply) {
    const std::string address = required_string(args, "db");
    const auto found = databases_.find(address);
    // Rejected at once without queueing anything.
    if (found == databases_.end()) {
        reply->reject(not_loaded(address));
        return;
    }
    // Read every argument here, so the worker only runs statements.
    std::vector<SqlStatement> statements;
    if (op == "batch") {
        statements = statements_arg(args);
    } else {
        statements.push_back({required_string(args, "query"), values_arg(args)});
    }
    Database* database = found->second.get();
    // The statements are moved into the job. select and execute use only the first one; batch uses
    // them all.
    database->worker.start([database, op, address, statements = std::move(statements), reply] {
        try {
            SqlConnection* connection = database->connection.get();
            // The entry exists but has no connection: the load failed, or a close queued earlier
            // has already run.
            if (!connection) throw SqlError(not_loaded(address));
            if (op == "select") {
                reply->resolve_json_text(
                    to_json_text(connection->select(statements.front().query, statements.front().values)));
            } else if (op == "execute") {
                reply->resolve_json_text(to_json_text(write_result_json(
                    connection->execute(statements.front().query, statements.front().values))));
            } else {
                // batch answers with an array of write results in statement order.
                OrderedJson results = OrderedJson::array();
                for (const auto& result : connection->batch(statements))
                    results.push_back(write_result_json(result));
                reply->resolve_json_text(to_json_text(results));
            }
        } catch (const std::exception& error) {
            reply->reject(error.what());
        }
    });
}

void SqlService::close(const Json& args, ReplyPtr reply) {
    // With a non-null `db`, only that database closes; an unknown address leaves the list empty.
    // Without `db`, or with a null one, every database closes.
    std::vector<Database*> closing;
    const auto db = args.find("db");
    if (db != args.end() && !db->is_null()) {
        const std::string address = required_string(args, "db");
        const auto found = databases_.find(address);
        if (found != databases_.end()) closing.push_back(found->second.get());
    } else {
        for (auto& [address, database] : databases_) closing.push_back(database.get());
    }
    // Each database closes after the statements queued before; the answer
    // comes once every one of them has closed.
    auto remaining = std::make_shared<std::atomic<std::size_t>>(closing.size());
    // No job would ever answer an empty list, so the call resolves here.
    if (closing.empty()) reply->resolve(true);
    for (Database* database : closing) {
        database->worker.start([database, remaining, reply] {
            // The map entry stays, so a later load of the same address reopens the connection on
            // the same worker.
            database->connection.reset();
            if (--*remaining == 0) reply->resolve(true);
        });
    }
}

void SqlService::shutdown() {
    for (auto& [address, database] : databases_) {
        // The close runs after any queued work. waitForDone blocks until it is done, so databases
        // shut down one after another.
        database->worker.start([database = database.get()] { database->connection.reset(); });
        database->worker.waitForDone();
    }
}

// The database folder is the configuration folder that AppPaths gives for the application's
// identifier.
std::unique_ptr<ShellService> make_sql_service(ShellApp& app) {
    return std::make_unique<SqlService>(AppPaths::for_identifier(app.context().config.identifier).config);
}

}  // namespace quorvalent
