#pragma once

#include "command_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvalent::testing {

// A sandbox for the installers: fake programs in `bin` first on the search
// path, the local app-data folder under the temp folder, and a fake winget
// that fails unless a test writes its own, so nothing is ever really installed.
class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(home);
        set_env("XDG_DATA_HOME", data.string());
        set_env("HOME", home.string());
        set_env("GIT_CONFIG_NOSYSTEM", "1");
        set_env("QV_WINGET_LOG", winget_log.string());
        set_path(bin.string() + ":/usr/bin:/bin");
        write_script(bin, "winget",
                     "echo \"$*\" >> \"$QV_WINGET_LOG\"; echo 'fake winget: no install'; exit 1");
    }

    void set_env(const std::string& name, const std::optional<std::string>& value) {
        env_.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    void set_path(const std::string& value) { set_env("PATH", value); }

    std::vector<std::string> winget_calls() const {
        std::vector<std::string> lines;
        std::istringstream log(read_file(winget_log));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    Json install_runtime(Json payload) {
        return call_command("install_runtime_component", {{"payload", payload}}).json();
    }
    Json install_agent(Json payload) {
        return call_command("install_external_agent", {{"payload", payload}}).json();
    }

    TempDir tmp;
    const std::filesystem::path bin = tmp / "bin";
    const std::filesystem::path home = tmp / "home";
    const std::filesystem::path data = tmp / "data";
    const std::filesystem::path winget_log = tmp / "winget.log";
    const std::filesystem::path agents = data / "quorvalent" / "agents";

private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

inline Json failure_record(const std::string& message) {
    return {{"ok", false}, {"message", message}, {"stdout", ""}, {"stderr", ""}, {"exitCode", nullptr}};
}

}  // namespace quorvalent::testing
