#pragma once

#include "service.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace quorvalent {

class ShellApp;

// The file name inside the configuration folder that a database address
// "sqlite:<name>" names; throws InvalidArgument for any other form (paths,
// URIs, in-memory names).
std::string database_file_name(const std::string& address);

// The SQL service: sql.load, sql.execute, sql.select, sql.batch, sql.close.
// Each database has one connection and one worker thread, so its statements
// run one at a time in the order they arrive, never on the event loop.
class SqlService : public ShellService {
public:
    explicit SqlService(std::filesystem::path config_folder);
    ~SqlService() override;

    std::string prefix() const override { return "sql"; }
    bool handle(const BridgeCall& call, ReplyPtr reply) override;
    // Lets queued statements finish and closes every database.
    void shutdown() override;

private:
    struct Database;

    void load(const Json& args, ReplyPtr reply);
    void close(const Json& args, ReplyPtr reply);
    // Queues `op` on the loaded database named in `args`.
    void run_on_database(const std::string& op, const Json& args, ReplyPtr reply);

    std::filesystem::path config_folder_;
    // Touched only on the main thread; a database's connection only on its worker.
    std::map<std::string, std::shared_ptr<Database>> databases_;
};

std::unique_ptr<ShellService> make_sql_service(ShellApp& app);

}  // namespace quorvalent
