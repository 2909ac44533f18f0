/*
 * Maps a runtime component name to its default winget package and installs it, letting a non-blank
 * package id from the payload replace the default.
 */
#include "lib/commands/runtime_installer.h"

#include "lib/commands/unicode_text.h"
#include "lib/commands/winget_install.h"

#include <array>
#include <utility>

namespace quorvalent {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> default_package_ids{{
    {"node", "OpenJS.NodeJS.LTS"},
    {"python", "Python.Python.3.12"},
    {"git", "Git.Git"},
}};

}  // namespace

InstallResult install_runtime_component(const InstallRuntimePayload& payload) {
    // Exact match: "Node" and " node" are unknown, whatever package id comes with them.
    for (const auto& [component, default_id] : default_package_ids) {
        if (payload.component != component) continue;
        return winget_install(non_empty_trimmed(payload.package_id).value_or(std::string(default_id)));
    }
    // An unknown component fails without running winget, so no output or exit code is reported.
    return InstallResult::failure("未知组件「" + payload.component + "」，可选 node / python / git。");
}

}  // namespace quorvalent
