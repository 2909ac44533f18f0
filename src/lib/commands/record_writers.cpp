/*
 * Writes the four answer records as JSON text through OrderedJson, assigning keys in the order
 * each record's wire form lists them. System info, desktop context and command results use
 * snake_case keys, while install results use camelCase exitCode.
 */
#include "lib/commands/record_writers.h"

#include "shell/json.h"

namespace quorvalent {

std::string write_system_info_json(const SystemInfo& info) {
    // Starts as an empty array, so a machine with no disks writes [] rather than null.
    OrderedJson disks = OrderedJson::array();
    for (const auto& disk : info.disks) {
        OrderedJson entry;
        entry["name"] = disk.name;
        entry["total_gb"] = disk.total_gb;
        entry["available_gb"] = disk.available_gb;
        disks.push_back(std::move(entry));
    }
    OrderedJson json;
    json["os"] = info.os;
    json["kernel"] = info.kernel;
    json["cpu_brand"] = info.cpu_brand;
    json["cpu_cores"] = info.cpu_cores;
    json["memory_total_gb"] = info.memory_total_gb;
    json["memory_used_gb"] = info.memory_used_gb;
    json["disks"] = std::move(disks);
    return to_json_text(json);
}

std::string write_desktop_context_json(const DesktopContext& context) {
    OrderedJson json;
    json["active_window_title"] = context.active_window_title;
    json["active_app"] = context.active_app;
    json["selected_text"] = context.selected_text;
    json["clipboard_text"] = context.clipboard_text;
    json["current_file_hint"] = context.current_file_hint;
    json["captured_at"] = context.captured_at;
    return to_json_text(json);
}

std::string write_command_result_json(const CommandResult& result) {
    OrderedJson json;
    json["command"] = result.command;
    // The record's stdout_text and stderr_text go out under the shorter keys stdout and stderr.
    json["stdout"] = result.stdout_text;
    json["stderr"] = result.stderr_text;
    json["exit_code"] = result.exit_code;
    return to_json_text(json);
}

std::string write_install_result_json(const InstallResult& result) {
    OrderedJson json;
    json["ok"] = result.ok;
    json["message"] = result.message;
    json["stdout"] = result.stdout_text;
    json["stderr"] = result.stderr_text;
    // A missing exit code is written as null rather than left out, so the exitCode key is always
    // present.
    json["exitCode"] = result.exit_code ? OrderedJson(*result.exit_code) : OrderedJson(nullptr);
    return to_json_text(json);
}

}  // namespace quorvalent
