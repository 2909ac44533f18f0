/*
 * Installs an external agent step by step and returns the first failure met as its answer. The id
 * is trimmed and checked, and a repository address is chosen and vetted. Git and then npm are each
 * located and, when they do not answer a version probe, installed through winget and located again
 * after a pause. The agents folder is created, and the agent's own folder is inspected to choose
 * between pull and clone. git then runs, and npm install in the agent folder gives the final
 * answer.
 */
#include "lib/commands/agent_installer.h"

#include "lib/commands/agent_folders.h"
#include "lib/commands/agent_id.h"
#include "lib/commands/outside_programs.h"
#include "lib/commands/repository_address.h"
#include "lib/commands/unicode_text.h"
#include "lib/commands/winget_install.h"
#include "platform/program_search.h"
#include "platform/utf8.h"

#include <functional>
#include <thread>

namespace quorvalent {
namespace {

namespace fs = std::filesystem;

// A program the installer needs, with how to find it and tell that it works.
struct Tool {
    // Called before a winget install and again after it, so a program installed in between can be
    // picked up.
    std::function<std::string()> locate;
    // Gets the located program and reports whether it runs; ensure_tool installs only when this
    // returns false.
    std::function<bool(const std::string&)> probe;
    // The winget package installed when the first probe fails.
    std::string package_id;
    // The message returned when the install succeeded but the program still does not answer.
    std::string missing_after_install;  // M6 / M7
};

// The located program, or the answer that ends the installation.
struct ToolCheck {
    // Left empty whenever failure is set.
    std::string program;
    std::optional<InstallResult> failure;
};

// Finds the program, installing it with winget when it does not answer.
ToolCheck ensure_tool(const Tool& tool) {
    std::string program = tool.locate();
    if (tool.probe(program)) return {program, std::nullopt};
    // A failed winget install is returned unchanged as the installation's answer.
    InstallResult installed = winget_install(tool.package_id);
    if (!installed.ok) return {{}, std::move(installed)};
    // Waits settle_after_install (1500 ms) before the second lookup.
    std::this_thread::sleep_for(settle_after_install);
    program = tool.locate();
    if (tool.probe(program)) return {program, std::nullopt};
    // Keeps the install record's output fields and exit code but marks it failed with the tool's
    // own message.
    installed.ok = false;
    installed.message = tool.missing_after_install;
    return {{}, std::move(installed)};
}

// A program that could not be launched: its launch error is appended to the message and also given
// as stderr text, with no stdout and no exit code.
InstallResult cannot_start(const std::string& message_prefix, const std::string& error) {
    return {false, message_prefix + error, {}, error, std::nullopt};
}

// What stands at the agent folder: a clone to update, a place to clone into,
// or the answer that ends the installation.
enum class Fetch { Pull, Clone };
// fetch matters only when failure is empty; failing plans still carry Clone.
struct FetchPlan {
    Fetch fetch = Fetch::Clone;
    std::optional<InstallResult> failure;
};

// Only ever removes an empty folder: anything else keeps its contents and
// asks the user to move it aside.
FetchPlan plan_fetch(const fs::path& agent_folder) {
    std::error_code error;
    // A .git entry, file or folder, marks an existing clone to update with pull; an error from
    // exists counts as no clone.
    if (fs::exists(agent_folder / ".git", error)) return {Fetch::Pull, std::nullopt};
    // Built once because several branches below return it.
    const auto occupied = InstallResult::failure("目录 " + agent_folder.string() +
                                                 " 已存在且不是 git 克隆结果，请备份后删除该文件夹再试。");
    // symlink_status looks at a link itself, so a symbolic link at the path has its own type and
    // is never taken for the folder it points to.
    const fs::file_status status = fs::symlink_status(agent_folder, error);
    // Nothing at the path: clone straight into it.
    if (status.type() == fs::file_type::not_found) return {Fetch::Clone, std::nullopt};
    // A file, a link or a folder that has entries is left untouched and reported as occupied.
    if (dir_has_entries(agent_folder) || status.type() != fs::file_type::directory)
        return {Fetch::Clone, occupied};
    // Only an empty folder reaches this point; it is removed before the clone.
    fs::remove(agent_folder, error);  // not recursive: fails on a folder that is not empty
    // A folder that disappeared since the check counts as removed.
    if (!error || error == std::errc::no_such_file_or_directory) return {Fetch::Clone, std::nullopt};
    // These errors mean entries appeared after the check, so the folder is occupied after all.
    if (error == std::errc::directory_not_empty || error == std::errc::file_exists) {
        return {Fetch::Clone, occupied};
    }
    // Any other removal error is reported with the system's wording.
    return {Fetch::Clone,
            InstallResult::failure("无法清空目录 " + agent_folder.string() + "：" + os_error_text(error))};
}

std::optional<InstallResult> fetch_repository(const std::string& git, Fetch fetch,
                                              const std::string& repository, const std::string& agent_id,
                                              const fs::path& agents, const fs::path& agent_folder) {
    // Pull runs inside the clone and only fast-forwards; clone makes a shallow one-commit copy
    // into agents/<agent_id>, and "--" keeps the address from being read as an option.
    const ProgramRun run =
        fetch == Fetch::Pull
            ? git_run(git, {"pull", "--ff-only"}, agent_folder.string())
            : git_run(git, {"clone", "--depth", "1", "--", repository, agent_id}, agents.string());
    const ProgramOutcome outcome = run_program(run);
    if (!outcome.started) return cannot_start("无法执行 git：", outcome.start_error);
    // A git that started and exited non-zero is reported with its decoded output and exit code;
    // success returns nothing so the caller goes on.
    if (outcome.exit_code != 0) {
        return InstallResult{false, "git clone / pull 失败。", decode_utf8_lossy(outcome.stdout_bytes),
                             decode_utf8_lossy(outcome.stderr_bytes), outcome.exit_code};
    }
    return std::nullopt;
}

InstallResult run_npm_install(const std::string& npm, const std::string& agent_id,
                              const fs::path& agent_folder) {
    // npm install runs in the agent folder with no extra environment variables.
    const ProgramOutcome outcome = run_program({npm, {"install"}, agent_folder.string(), {}});
    if (!outcome.started) return cannot_start("无法执行 npm：", outcome.start_error);
    // Success and failure both carry npm's output and exit code; only ok and the message differ.
    const bool ok = outcome.exit_code == 0;
    std::string message = ok ? "「" + agent_id + "」示例工程已就绪：" + agent_folder.string() +
                                   "（请在该目录配置 OPENAI_API_KEY 后运行 npm run dev）"
                             : "npm install 失败。";
    return {ok, std::move(message), decode_utf8_lossy(outcome.stdout_bytes),
            decode_utf8_lossy(outcome.stderr_bytes), outcome.exit_code};
}

}  // namespace

InstallResult install_external_agent(const InstallExternalAgentPayload& payload) {
    // The trimmed id is the one checked, used as the folder name and shown in every message.
    const std::string agent_id = trim_white_space(payload.agent_id);
    if (auto problem = agent_id_problem(agent_id)) return InstallResult::failure(*problem);

    const auto repository = agent_repository(agent_id, payload.repo_url);
    if (!repository) {
        return InstallResult::failure(
            "Agent「" + agent_id +
            "」没有内置仓库地址，请在载荷中传入 repoUrl（HTTPS、SSH 等 git clone 可用地址）。");
    }
    if (!is_supported_repository_address(*repository)) {
        return InstallResult::failure(
            "仓库地址「" + *repository +
            "」不受支持，请传入 HTTPS 或 SSH 的 git clone 地址（https://、ssh:// 或 "
            "user@host:path）。");
    }

    // A blank or missing package id in the payload falls back to the default winget package.
    const Tool git{find_git_executable, probe_git_version,
                   non_empty_trimmed(payload.winget_git_package_id).value_or("Git.Git"),
                   "Git 安装后仍未检测到 git.exe，请重启应用或手动将 Git\\bin 加入 PATH。"};
    const Tool npm{find_npm_command, probe_npm_version,
                   non_empty_trimmed(payload.winget_node_package_id).value_or("OpenJS.NodeJS.LTS"),
                   "Node.js 安装后仍未检测到 npm.cmd，请重启应用后再试。"};
    // Either tool's failure ends the installation before any folder is created or touched.
    ToolCheck git_check = ensure_tool(git);
    if (git_check.failure) return std::move(*git_check.failure);
    ToolCheck npm_check = ensure_tool(npm);
    if (npm_check.failure) return std::move(*npm_check.failure);

    const fs::path agents = agents_folder();
    std::error_code error;
    // create_directories reports no error when the folder already exists.
    fs::create_directories(agents, error);
    if (error) return InstallResult::failure("无法创建目录 " + agents.string() + "：" + os_error_text(error));

    // The id checks above reject separators, "." and "..", so this path stays one level below
    // agents.
    const fs::path agent_folder = agents / agent_id;
    const FetchPlan plan = plan_fetch(agent_folder);
    if (plan.failure) return *plan.failure;
    if (auto failed =
            fetch_repository(git_check.program, plan.fetch, *repository, agent_id, agents, agent_folder)) {
        return std::move(*failed);
    }
    return run_npm_install(npm_check.program, agent_id, agent_folder);
}

}  // namespace quorvalent
