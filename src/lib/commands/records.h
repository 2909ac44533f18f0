#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvalent {

// Request of install_runtime_component.
struct InstallRuntimePayload {
    std::string component;
    std::optional<std::string> package_id;
};

// Request of install_external_agent.
struct InstallExternalAgentPayload {
    std::string agent_id;
    std::optional<std::string> repo_url;
    std::optional<std::string> winget_git_package_id;
    std::optional<std::string> winget_node_package_id;
};

struct DiskInfo {
    std::string name;
    std::uint64_t total_gb = 0;
    std::uint64_t available_gb = 0;
};

struct SystemInfo {
    std::string os;
    std::string kernel;
    std::string cpu_brand;
    std::uint64_t cpu_cores = 0;
    std::uint64_t memory_total_gb = 0;
    std::uint64_t memory_used_gb = 0;
    std::vector<DiskInfo> disks;
};

struct DesktopContext {
    std::string active_window_title;
    std::string active_app;
    std::string selected_text;
    std::string clipboard_text;
    std::string current_file_hint;
    std::uint64_t captured_at = 0;  // milliseconds since the Unix epoch
};

// Answer of execute_safe_command.
struct CommandResult {
    std::string command;
    std::string stdout_text;
    std::string stderr_text;
    std::int32_t exit_code = 0;
};

// Answer of both installers. `exit_code` is the code of the program whose
// output the record carries; none when no program's outcome is reported.
struct InstallResult {
    bool ok = false;
    std::string message;
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;

    // A failed check of the host's own: no program output, no exit code.
    static InstallResult failure(std::string message) { return {false, std::move(message), {}, {}, {}}; }
};

}  // namespace quorvalent
