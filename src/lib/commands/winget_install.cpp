/*
 * Checks a winget package id, runs a silent, non-interactive exact-id install, and turns winget's
 * exit code and output into an install result. Output that says the package is already present
 * counts as success even with a non-zero exit code.
 */
#include "lib/commands/winget_install.h"

#include "lib/commands/unicode_text.h"
#include "platform/package_manager.h"
#include "platform/utf8.h"

#include <array>
#include <string_view>

namespace quorvalent {
namespace {

bool is_id_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Texts by which winget says the package is already there, matched with case kept.
constexpr std::array<std::string_view, 4> already_there_texts{
    "已安装", "已成功安装", "no newer package versions are available", "No applicable upgrade found"};

bool reports_success(int exit_code, const std::string& combined_output) {
    if (exit_code == 0) return true;
    // Only this phrase is matched after lower-casing, so "Package Already Installed" also matches;
    // the phrases in already_there_texts must match exactly.
    if (to_lower_full(combined_output).find("already installed") != std::string::npos) return true;
    for (const auto text : already_there_texts) {
        if (combined_output.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

bool is_valid_package_id(const std::string& package_id) {
    // The first character must be a letter or digit, so an id never begins with -. "Git.Git"
    // passes, while "-h", "Git Git" and an empty id fail.
    if (package_id.empty() || !is_id_start(package_id.front())) return false;
    for (const char c : package_id) {
        if (!is_id_start(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
    }
    return true;
}

InstallResult winget_install(const std::string& package_id) {
    if (!is_valid_package_id(package_id)) {
        return InstallResult::failure("winget 包 ID「" + package_id +
                                      "」无效：只能由字母、数字和 . _ + - 组成，且以字母或数字开头。");
    }
    const ProgramOutcome outcome =
        run_winget({"install", "--id", package_id, "-e", "--accept-package-agreements",
                    "--accept-source-agreements", "--silent", "--disable-interactivity"});
    if (!outcome.started) {
        // When winget cannot be started, the start error fills the error-output field and no exit
        // code is reported.
        return {false,
                "无法执行 winget（" + outcome.start_error +
                    "）。请安装「应用安装程序」或使用 Windows 11 / 新版 Windows 10。",
                {},
                outcome.start_error,
                std::nullopt};
    }
    std::string out = decode_utf8_lossy(outcome.stdout_bytes);
    std::string err = decode_utf8_lossy(outcome.stderr_bytes);
    // Both streams are searched as one text, so a success phrase in either one counts.
    if (reports_success(outcome.exit_code, out + "\n" + err)) {
        return {true, "winget：" + package_id + " 已就绪（或已安装）。", std::move(out), std::move(err),
                outcome.exit_code};
    }
    return {false, "winget 安装 " + package_id + " 未完成，退出码 " + std::to_string(outcome.exit_code),
            std::move(out), std::move(err), outcome.exit_code};
}

}  // namespace quorvalent
