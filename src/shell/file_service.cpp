/*
 * Runs the page's fs.* calls. handle reads the arguments on the calling thread and packs the
 * operation into a closure. The closure runs on a pool of up to four threads, which does the scope
 * check and the I/O and settles the reply from there. The closures capture this, and the
 * destructor's shutdown waits for the pool, so the scope outlives every queued job.
 */
#include "file_service.h"

#include "app_paths.h"
#include "page_path.h"
#include "service_args.h"
#include "shell_app.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <system_error>

namespace quorvalent {
namespace fs = std::filesystem;
namespace {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Example: "cannot read /x: " followed by the system's text for the error code.
std::string os_error(const std::string& what, const fs::path& path, int code) {
    return what + " " + path.string() + ": " + std::generic_category().message(code);
}

// Only regular files are read: a FIFO or a device would block or never end.
std::string read_bytes(const fs::path& path) {
    std::error_code error;
    // status follows links, so a link to a regular file is read.
    const auto status = fs::status(path, error);
    if (error) throw FileError(os_error("cannot read", path, error.value()));
    if (!fs::is_regular_file(status)) throw FileError("not a file: " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(os_error("cannot read", path, errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw FileError(os_error("cannot read", path, errno));
    // The whole file is read into memory as binary.
    return std::move(bytes).str();
}

// Lines split at "\n", a "\r" before it dropped; a final line break ends the last line.
Json split_lines(const std::string& text) {
    // "a\r\nb\n" gives ["a", "b"], "a\n\nb" gives ["a", "", "b"] and "" gives [].
    Json lines = Json::array();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        // The stop > start guard keeps an empty line from looking before its own start.
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

Json list_folder(const fs::path& path) {
    std::error_code error;
    fs::directory_iterator entries(path, error);
    if (error) throw FileError(os_error("cannot list", path, error.value()));
    Json list = Json::array();
    for (const auto& entry : entries) {
        // symlink_status does not follow links. If the status fails, every flag is false.
        const auto status = entry.symlink_status(error);
        list.push_back({{"name", entry.path().filename().string()},
                        {"isDirectory", fs::is_directory(status)},
                        {"isFile", fs::is_regular_file(status)},
                        {"isSymlink", fs::is_symlink(status)}});
    }
    return list;
}

void make_folder(const fs::path& path, bool recursive) {
    std::error_code error;
    if (recursive) {
        fs::create_directories(path, error);
    } else if (!fs::create_directory(path, error) && !error) {
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error) throw FileError(os_error("cannot create folder", path, error.value()));
}

// The last part is never followed as a link: the grant is for this exact path.
void write_text(const fs::path& path, const std::string& contents) {
    // O_TRUNC replaces existing contents, O_NOFOLLOW refuses a link in the last component, and the
    // 0666 mode is reduced by the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw FileError(os_error("cannot write", path, errno));
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close can change it.
            const int code = errno;
            ::close(fd);
            throw FileError(os_error("cannot write", path, code));
        }
        written += static_cast<std::size_t>(n);
    }
    // An error from close is also reported as a write failure.
    if (::close(fd) != 0) throw FileError(os_error("cannot write", path, errno));
}

bool recursive_arg(const Json& args) {
    const auto it = args.find("recursive");
    // An absent or null value means false; any other non-boolean is an argument error.
    if (it == args.end() || it->is_null()) return false;
    if (!it->is_boolean()) throw InvalidArgument("`recursive` must be a boolean");
    return it->get<bool>();
}

using FileWork = std::function<Json()>;

}  // namespace

FileService::FileService(FileScope scope) : scope_(std::move(scope)) {
    // At most four file operations run at once.
    workers_.setMaxThreadCount(4);
}

FileService::~FileService() {
    shutdown();
}

void FileService::shutdown() {
    // Blocks until queued and running work has finished.
    workers_.waitForDone();
}

bool FileService::handle(const BridgeCall& call, ReplyPtr reply) {
    const std::string op = call.name.substr(prefix().size() + 1);
    // The map is also the list of operations this service claims; any other name returns false.
    static const std::map<std::string, FileAccess> accesses{
        {"read_file", FileAccess::Read},
        {"read_text_file", FileAccess::Read},
        {"read_text_file_lines", FileAccess::AppFolder},
        {"exists", FileAccess::AppFolder},
        {"read_dir", FileAccess::AppFolder},
        {"mkdir", FileAccess::AppFolder},
        {"write_text_file", FileAccess::Write},
    };
    const auto access = accesses.find(op);
    if (access == accesses.end()) return false;

    const Json& args = call.args;
    FileWork work;
    try {
        // Arguments are read on the event loop, the file system is touched on a worker.
        const std::string path = required_string(args, "path");
        if (op == "write_text_file") {
            const std::string contents = required_string(args, "contents");
            work = [this, path, contents] {
                write_text(scope_.check(path, FileAccess::Write), contents);
                return Json(nullptr);
            };
        } else if (op == "mkdir") {
            const bool recursive = recursive_arg(args);
            work = [this, path, recursive] {
                make_folder(scope_.check(path, FileAccess::AppFolder), recursive);
                return Json(nullptr);
            };
        } else {
            const FileAccess needed = access->second;
            work = [this, op, path, needed]() -> Json {
                const fs::path checked = scope_.check(path, needed);
                // "exists" needs AppFolder access, so a path outside the app folders is refused
                // rather than answered false.
                if (op == "exists") return fs::exists(checked);
                if (op == "read_dir") return list_folder(checked);
                const std::string bytes = read_bytes(checked);
                if (op == "read_file") {
                    // fromRawData avoids a copy; toBase64 builds a new array before bytes goes out
                    // of scope.
                    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))
                        .toBase64()
                        .toStdString();
                }
                if (op == "read_text_file_lines") return split_lines(bytes);
                // read_text_file returns the raw bytes as a string.
                return bytes;
            };
        }
    } catch (const InvalidArgument& error) {
        // Argument errors reject immediately and the call still counts as handled.
        reply->reject(invalid_args(call, error.what()));
        return true;
    }
    // Any exception from the work, including a refused path or a failed I/O, rejects with its
    // message.
    workers_.start([work = std::move(work), reply] {
        try {
            reply->resolve(work());
        } catch (const std::exception& error) {
            reply->reject(error.what());
        }
    });
    return true;
}

std::unique_ptr<ShellService> make_file_service(ShellApp& app) {
    // The app folders are derived from the configured identifier.
    const AppPaths paths = AppPaths::for_identifier(app.context().config.identifier);
    return std::make_unique<FileService>(FileScope(paths.all()));
}

}  // namespace quorvalent
