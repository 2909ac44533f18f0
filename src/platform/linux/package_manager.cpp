#include "platform/package_manager.h"

#include "platform/program_search.h"

#include <unistd.h>

#include <map>

namespace quorvalent {
namespace {

// winget's result codes for these two outcomes, as signed 32-bit values.
constexpr int no_package_found_code = static_cast<int>(0x8A150014u);
constexpr int update_not_applicable_code = static_cast<int>(0x8A15002Bu);

// The Debian packages that provide each winget package this program installs.
const std::map<std::string, std::vector<std::string>>& debian_packages() {
    static const std::map<std::string, std::vector<std::string>> packages{
        {"OpenJS.NodeJS.LTS", {"nodejs", "npm"}},
        {"Python.Python.3.12", {"python3"}},
        {"Git.Git", {"git"}},
    };
    return packages;
}

std::string argument_after(const std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == option) return args[i + 1];
    }
    return {};
}

ProgramOutcome answer(std::string stdout_text, int exit_code) {
    ProgramOutcome outcome;
    outcome.started = true;
    outcome.stdout_bytes = std::move(stdout_text);
    outcome.exit_code = exit_code;
    return outcome;
}

bool all_installed(const std::vector<std::string>& packages) {
    ProgramRun query{"dpkg-query", {"-W", "-f=${db:Status-Status}\\n"}, {}, {}};
    query.args.insert(query.args.end(), packages.begin(), packages.end());
    const ProgramOutcome outcome = run_program(query);
    if (!outcome.started || outcome.exit_code != 0) return false;
    std::size_t installed = 0;
    for (std::size_t at = 0; (at = outcome.stdout_bytes.find("installed\n", at)) != std::string::npos; ++at) {
        if (at == 0 || outcome.stdout_bytes[at - 1] == '\n') ++installed;
    }
    return installed == packages.size();
}

// Installs with apt-get: directly as root, else through sudo without a
// password prompt (it fails instead of waiting for input nobody can give).
ProgramOutcome apt_get_install(const std::vector<std::string>& packages) {
    std::vector<std::string> apt_args{"install", "-y", "-q", "--no-install-recommends"};
    apt_args.insert(apt_args.end(), packages.begin(), packages.end());
    ProgramRun run;
    if (::geteuid() == 0) {
        run = {"apt-get", apt_args, {}, {{"DEBIAN_FRONTEND", "noninteractive"}}};
    } else {
        run = {"sudo", {"-n", "apt-get"}, {}, {}};
        run.args.insert(run.args.end(), apt_args.begin(), apt_args.end());
    }
    return run_program(run);
}

// Takes winget's `install --id <id> ...` and installs the Debian packages
// behind the id, answering in winget's words.
ProgramOutcome winget_stand_in(const std::vector<std::string>& args) {
    const std::string id = argument_after(args, "--id");
    const auto packages = debian_packages().find(id);
    if (args.empty() || args.front() != "install" || packages == debian_packages().end()) {
        return answer("No package found matching input criteria.\n", no_package_found_code);
    }
    if (all_installed(packages->second)) {
        return answer(
            "Found an existing package already installed. Trying to upgrade the installed package...\n"
            "No available upgrade found.\n",
            update_not_applicable_code);
    }
    ProgramOutcome outcome = apt_get_install(packages->second);
    if (outcome.started && outcome.exit_code == 0) outcome.stdout_bytes += "Successfully installed\n";
    return outcome;
}

}  // namespace

ProgramOutcome run_winget(const std::vector<std::string>& args) {
    if (const auto winget = find_program("winget")) return run_program({*winget, args, {}, {}});
    return winget_stand_in(args);
}

}  // namespace quorvalent
