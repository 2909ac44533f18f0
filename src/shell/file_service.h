#pragma once

#include "file_scope.h"
#include "service.h"

#include <QThreadPool>

#include <memory>

namespace quorvalent {

class ShellApp;

// The file service: fs.read_file (Base64), fs.read_text_file,
// fs.read_text_file_lines, fs.exists, fs.read_dir, fs.mkdir and
// fs.write_text_file. Every path passes the scope check first; the work runs on
// the service's own threads.
class FileService : public ShellService {
public:
    explicit FileService(FileScope scope);
    ~FileService() override;

    std::string prefix() const override { return "fs"; }
    bool handle(const BridgeCall& call, ReplyPtr reply) override;
    void shutdown() override;

private:
    FileScope scope_;
    QThreadPool workers_;
};

std::unique_ptr<ShellService> make_file_service(ShellApp& app);

}  // namespace quorvalent
