#pragma once

#include "lib/command_lanes.h"
#include "lib/dispatch.h"
#include "shell/json.h"
#include "shell/reply.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvalent::testing {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX in place, which is why the string's own buffer is
        // passed and then kept as the path. On failure no folder exists and the constructor
        // throws.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps remove_all from throwing out of the destructor when the
        // folder is already gone or cannot be removed.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so that exactly one object removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or with nullopt unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // The previous value is captured before anything changes, so the destructor can put it
        // back. A variable that was not set leaves old_ empty.
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnv() {
        // Restores the captured state even if the test changed the variable in between: an old
        // value is written back, and a variable that did not exist is removed again.
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    // Parent folders are created first, so a test can name a nested file directly.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the content is
    // on disk when write_file returns. Binary mode keeps line endings as given.
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file byte for byte. A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// An executable shell script standing in for an outside program.
inline std::filesystem::path write_script(const std::filesystem::path& dir, const std::string& name,
                                          const std::string& body) {
    const auto path = dir / name;
    // The shebang line is put in front and a newline after, so body holds only the commands. Mode
    // 0755 lets the script be run by its path.
    write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// One answer of a bridge call.
struct Answer {
    bool ok = false;
    std::string text;
    // Taken from steady_clock when the reply callback runs, not when the future is read, so tests
    // can order answers.
    std::chrono::steady_clock::time_point at;
    Json json() const { return Json::parse(text); }
};

// A call under way through the real dispatch and the real command lanes.
struct PendingCall {
    // This is the return value of dispatch_with; call_command checks it before waiting on answer.
    bool handled = false;
    std::future<Answer> answer;
};

inline PendingCall start_call(const std::string& name, Json args = Json::object()) {
    // The promise is shared with the Reply callback, which may run on a lane thread after
    // start_call has returned, and the callback keeps it alive.
    auto promise = std::make_shared<std::promise<Answer>>();
    PendingCall call;
    call.answer = promise->get_future();
    auto reply = std::make_shared<Reply>([promise](bool ok, std::string text) {
        promise->set_value({ok, std::move(text), std::chrono::steady_clock::now()});
    });
    BridgeCall bridge_call;
    bridge_call.name = name;
    bridge_call.args = std::move(args);
    // Every call is labelled as coming from the "main" window.
    bridge_call.window_label = "main";
    // Built once and reused. Each task goes to the process-wide CommandLanes on the lane the
    // command names, so calls go through the real threads.
    static const TaskRunner runner = [](CommandLane lane, std::function<void()> task) {
        CommandLanes::instance().run(lane, std::move(task));
    };
    call.handled = dispatch_with(native_commands(), runner, bridge_call, reply);
    return call;
}

inline Answer call_command(const std::string& name, Json args = Json::object()) {
    PendingCall call = start_call(name, std::move(args));
    // An unknown name throws before get(), so the test fails with the name instead of waiting on a
    // future.
    if (!call.handled) throw std::runtime_error("not handled: " + name);
    // Blocks until a lane has run the command and the reply has fired.
    return call.answer.get();
}

}  // namespace quorvalent::testing
