/*
 * Tests install_agent on an InstallerTest fixture. It covers the checks on agent id and repository
 * address before anything runs, clone then pull, refusal of occupied folders, failure records for
 * folders, git and npm, and installing missing tools with a fake winget. The constructor builds a
 * local bare repository and rewrites the test addresses and the default one to it through
 * GIT_CONFIG_* variables. It also puts a fake npm in bin. Most checks compare whole JSON records.
 */
#include "installer_fixture.h"
#include "lib/commands/repository_address.h"
#include "platform/process.h"

namespace quorvalent {
namespace {

namespace fs = std::filesystem;
using testing::failure_record;
using testing::write_file;
using testing::write_script;

// sample_address is rewritten to the local remote. missing_address is rewritten to a path that is
// never created, so cloning it fails.
constexpr const char* sample_address = "https://example.test/agent.git";
constexpr const char* missing_address = "https://example.test/missing.git";

// A local bare repository stands in for the remote: git rewrites the https
// addresses the tests use (and the built-in default) to it, so nothing leaves
// the machine.
class AgentInstaller : public testing::InstallerTest {
protected:
    AgentInstaller() {
        // R is the bare remote and W a working copy; one commit holding package.json is pushed to
        // main.
        git_script(
            "git init -q -b main --bare \"$R\" && git init -q -b main \"$W\" && cd \"$W\" && "
            "echo '{\"name\":\"sample\"}' > package.json && git add package.json && "
            "git -c user.name=t -c user.email=t@example.test commit -q -m init && git push -q \"$R\" "
            "HEAD:main");
        // An insteadOf key makes git replace an address starting with the value by the key's URL.
        const std::string url_key = "url." + remote.string() + ".insteadOf";
        // Git reads three entries: two send sample_address and the default repository to the local
        // remote, and the third sends missing_address to missing.git.
        set_env("GIT_CONFIG_COUNT", "3");
        set_env("GIT_CONFIG_KEY_0", url_key);
        set_env("GIT_CONFIG_VALUE_0", sample_address);
        set_env("GIT_CONFIG_KEY_1", url_key);
        set_env("GIT_CONFIG_VALUE_1", default_agent_repository);
        set_env("GIT_CONFIG_KEY_2", "url." + (tmp / "missing.git").string() + ".insteadOf");
        set_env("GIT_CONFIG_VALUE_2", missing_address);
        // The fake npm answers "-v" with a version so its probe passes. Otherwise it prints its
        // arguments and folder, warns on stderr, and exits with QV_NPM_EXIT, which lets tests make
        // the install fail.
        set_env("QV_NPM_EXIT", "0");
        write_script(
            bin, "npm",
            "[ \"$1\" = -v ] && { echo 9.2.0; exit 0; }\necho \"npm $* in $PWD\"; echo npm-warn >&2; "
            "exit $QV_NPM_EXIT");
    }

    // set -e makes any failing step fail the script, and the assertion shows git's stderr.
    void git_script(const std::string& script) {
        const auto outcome = run_program(
            {"bash", {"-c", "set -e; " + script}, {}, {{"R", remote.string()}, {"W", work.string()}}});
        ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes;
    }

    // The success record: the message names the folder, stdout is the fake npm's line for "npm
    // install" in that folder, and stderr is its warning.
    Json ready_record(const std::string& id) {
        const auto folder = agents / id;
        return {{"ok", true},
                {"message", "「" + id + "」示例工程已就绪：" + folder.string() +
                                "（请在该目录配置 OPENAI_API_KEY 后运行 npm run dev）"},
                {"stdout", "npm install in " + folder.string() + "\n"},
                {"stderr", "npm-warn\n"},
                {"exitCode", 0}};
    }

    const fs::path remote = tmp / "remote.git";
    const fs::path work = tmp / "work";
};

// Every case must be refused before winget runs or the agents folder exists, as checked after the
// loops. Ids are trimmed, including the ideographic space U+3000. Refused ids include dot names,
// separators and reserved characters, and a trailing dot or space. An unknown id needs a repoUrl,
// and a blank repoUrl counts as none.
TEST_F(AgentInstaller, ChecksIdAndRepositoryBeforeAnythingRuns) {
    const std::pair<Json, std::string> cases[] = {
        {{{"agentId", ""}}, "agentId 不能为空。"},
        {{{"agentId", " \t\u3000"}}, "agentId 不能为空。"},
        {{{"agentId", "."}}, "agentId 不能使用「.」或「..」。"},
        {{{"agentId", " .. "}}, "agentId 不能使用「.」或「..」。"},
        {{{"agentId", "a/b"}},
         "agentId 不能包含路径分隔符或 Windows 非法文件名字符（\\ / : * ? \" < > |）。"},
        {{{"agentId", "c:d"}},
         "agentId 不能包含路径分隔符或 Windows 非法文件名字符（\\ / : * ? \" < > |）。"},
        {{{"agentId", "a\\b"}},
         "agentId 不能包含路径分隔符或 Windows 非法文件名字符（\\ / : * ? \" < > |）。"},
        {{{"agentId", "..."}}, "agentId 不能以空格或英文句点结尾。"},
        {{{"agentId", "x. "}}, "agentId 不能以空格或英文句点结尾。"},
        {{{"agentId", "Tidewren"}},
         "Agent「Tidewren」没有内置仓库地址，请在载荷中传入 repoUrl（HTTPS、SSH 等 git clone 可用地址）。"},
        {{{"agentId", "a b"}, {"repoUrl", "   "}},
         "Agent「a b」没有内置仓库地址，请在载荷中传入 repoUrl（HTTPS、SSH 等 git clone 可用地址）。"},
    };
    for (const auto& [payload, message] : cases)
        EXPECT_EQ(install_agent(payload), failure_record(message)) << payload;

    for (const char* address : {"-uhttps://x/y.git", "ext::sh -c touch% /tmp/x", "file:///tmp/repo.git",
                                "/tmp/repo.git", "http://example.test/a.git", "git://example.test/a.git",
                                "ssh://-oProxyCommand=x/y", "https://user@-x/y", "fd::17"}) {
        EXPECT_EQ(install_agent({{"agentId", "custom"}, {"repoUrl", address}}),
                  failure_record("仓库地址「" + std::string(address) +
                                 "」不受支持，请传入 HTTPS 或 SSH 的 git clone 地址（https://、ssh:// 或 "
                                 "user@host:path）。"))
            << address;
    }
    EXPECT_TRUE(winget_calls().empty());
    EXPECT_FALSE(fs::exists(agents));
}

TEST(RepositoryAddress, AcceptsHttpsAndSsh) {
    for (const char* address : {"https://github.com/o/r.git", "HTTPS://host/r", "ssh://git@host:22/o/r.git",
                                "git@github.com:o/r.git", "https://[::1]:8443/r.git"}) {
        EXPECT_TRUE(is_supported_repository_address(address)) << address;
    }
}

TEST_F(AgentInstaller, ClonesThenPulls) {
    // The built-in id, padded with blanks, clones the default repository.
    EXPECT_EQ(install_agent({{"agentId", "  tidewren  "}}), ready_record("tidewren"));
    EXPECT_TRUE(fs::exists(agents / "tidewren" / "package.json"));

    // Pushes a second commit so the pull can be seen in second.txt.
    git_script(
        "cd \"$W\" && echo two > second.txt && git add second.txt && "
        "git -c user.name=t -c user.email=t@example.test commit -q -m two && git push -q \"$R\" HEAD:main");
    // The clone's own remote is pulled, whatever address comes with the call.
    EXPECT_EQ(install_agent({{"agentId", "tidewren"}, {"repoUrl", missing_address}}),
              ready_record("tidewren"));
    EXPECT_EQ(testing::read_file(agents / "tidewren" / "second.txt"), "two\n");

    // A custom id is cloned from the given address into a folder of its name.
    EXPECT_EQ(install_agent({{"agentId", "my-agent"}, {"repoUrl", std::string(" ") + sample_address + " "}}),
              ready_record("my-agent"));
    EXPECT_TRUE(fs::exists(agents / "my-agent" / ".git"));
    EXPECT_TRUE(winget_calls().empty());
}

// A folder with files, a plain file and a symlink to a folder are each refused and left unchanged.
// Only an empty folder is cloned into.
TEST_F(AgentInstaller, KeepsEverythingButAnEmptyFolder) {
    const auto occupied = [&](const std::string& id) {
        return failure_record("目录 " + (agents / id).string() +
                              " 已存在且不是 git 克隆结果，请备份后删除该文件夹再试。");
    };
    write_file(agents / "with-files" / "notes.txt", "mine");
    EXPECT_EQ(install_agent({{"agentId", "with-files"}, {"repoUrl", sample_address}}),
              occupied("with-files"));
    EXPECT_EQ(testing::read_file(agents / "with-files" / "notes.txt"), "mine");

    write_file(agents / "a-file", "mine");
    EXPECT_EQ(install_agent({{"agentId", "a-file"}, {"repoUrl", sample_address}}), occupied("a-file"));
    EXPECT_EQ(testing::read_file(agents / "a-file"), "mine");

    fs::create_directories(tmp / "elsewhere");
    // Neither the link nor the folder it points to may be removed.
    fs::create_directory_symlink(tmp / "elsewhere", agents / "a-link");
    EXPECT_EQ(install_agent({{"agentId", "a-link"}, {"repoUrl", sample_address}}), occupied("a-link"));
    EXPECT_TRUE(fs::is_symlink(agents / "a-link"));
    EXPECT_TRUE(fs::exists(tmp / "elsewhere"));

    fs::create_directories(agents / "empty");
    EXPECT_EQ(install_agent({{"agentId", "empty"}, {"repoUrl", sample_address}}), ready_record("empty"));
    EXPECT_TRUE(fs::exists(agents / "empty" / "package.json"));
}

TEST_F(AgentInstaller, FolderFailures) {
    // The agents folder cannot be created under a file.
    write_file(tmp / "plain-file", "x");
    // XDG_DATA_HOME under a plain file makes the agents folder impossible to create; the record
    // carries the OS error text. The next step restores the real folder.
    set_env("XDG_DATA_HOME", (tmp / "plain-file").string());
    const auto blocked = tmp / "plain-file" / "quorvalent" / "agents";
    EXPECT_EQ(install_agent({{"agentId", "pellor"}}),
              failure_record("无法创建目录 " + blocked.string() + "：Not a directory (os error 20)"));
    set_env("XDG_DATA_HOME", data.string());

    // An empty agent folder that cannot be removed.
    fs::create_directories(agents / "stuck");
    // Root ignores mode bits, so root marks the parent immutable with chattr, and everyone else
    // makes it read-only with 0555. Either way the empty subfolder cannot be removed, and the test
    // is skipped if neither works.
    const bool root = ::geteuid() == 0;
    const auto lock = run_program(root ? ProgramRun{"chattr", {"+i", agents.string()}, {}, {}}
                                       : ProgramRun{"chmod", {"0555", agents.string()}, {}, {}});
    if (!lock.started || lock.exit_code != 0) GTEST_SKIP() << "cannot make a folder undeletable here";
    const Json result = install_agent({{"agentId", "stuck"}, {"repoUrl", sample_address}});
    // Unlocked before the expectation, so a failed check still leaves the folder removable.
    run_program(root ? ProgramRun{"chattr", {"-i", agents.string()}, {}, {}}
                     : ProgramRun{"chmod", {"0755", agents.string()}, {}, {}});
    const std::string reason =
        root ? "Operation not permitted (os error 1)" : "Permission denied (os error 13)";
    EXPECT_EQ(result, failure_record("无法清空目录 " + (agents / "stuck").string() + "：" + reason));
}

TEST_F(AgentInstaller, GitAndNpmFailures) {
    // Cloning the missing repository fails with git's exit code 128, and git's stderr names the
    // path.
    const Json clone_failed = install_agent({{"agentId", "broken"}, {"repoUrl", missing_address}});
    EXPECT_EQ(clone_failed["ok"], false);
    EXPECT_EQ(clone_failed["message"], "git clone / pull 失败。");
    EXPECT_EQ(clone_failed["exitCode"], 128);
    EXPECT_NE(clone_failed["stderr"].get<std::string>().find("missing.git"), std::string::npos);

    // npm now fails after the clone. The record carries npm's output and exit code, and the clone
    // stays.
    set_env("QV_NPM_EXIT", "1");
    const auto folder = agents / "npm-fails";
    EXPECT_EQ(install_agent({{"agentId", "npm-fails"}, {"repoUrl", sample_address}}),
              Json({{"ok", false},
                    {"message", "npm install 失败。"},
                    {"stdout", "npm install in " + folder.string() + "\n"},
                    {"stderr", "npm-warn\n"},
                    {"exitCode", 1}}));
    EXPECT_TRUE(fs::exists(folder / ".git"));  // the clone stays
}

TEST_F(AgentInstaller, ProgramsThatCannotStart) {
    // A program that cannot start leaves exitCode null and puts the OS error text in stderr.
    const Json vanished_error = {{"ok", false},
                                 {"stdout", ""},
                                 {"stderr", "No such file or directory (os error 2)"},
                                 {"exitCode", nullptr}};
    // Each fake answers its probe, then removes itself, so the real run cannot start.
    write_script(bin, "git", "rm -f \"$0\"; exit 0");
    Json git_result = install_agent({{"agentId", "pellor"}});
    EXPECT_EQ(git_result["message"], "无法执行 git：No such file or directory (os error 2)");
    git_result.erase("message");
    EXPECT_EQ(git_result, vanished_error);

    write_script(bin, "npm", "rm -f \"$0\"; exit 0");
    Json npm_result = install_agent({{"agentId", "pellor"}});
    EXPECT_EQ(npm_result["message"], "无法执行 npm：No such file or directory (os error 2)");
    npm_result.erase("message");
    EXPECT_EQ(npm_result, vanished_error);
}

TEST_F(AgentInstaller, InstallsMissingGitWithWinget) {
    // With PATH limited to bin, git is missing. The fake winget logs its arguments and links the
    // real git into bin, and the given package id is trimmed.
    set_path(bin.string());
    write_script(bin, "winget", "echo \"$*\" >> \"$QV_WINGET_LOG\"; /bin/ln -s /usr/bin/git \"${0%/*}/git\"");
    EXPECT_EQ(install_agent({{"agentId", "marshglow"}, {"wingetGitPackageId", " My.Git "}}),
              ready_record("marshglow"));
    ASSERT_EQ(winget_calls().size(), 1u);
    // The logged command starts with install, the trimmed id and -e.
    EXPECT_EQ(winget_calls()[0].rfind("install --id My.Git -e ", 0), 0u);
}

// Without a package id, winget is asked for Git.Git. The fixture's winget exits 1, and its record
// is the answer.
TEST_F(AgentInstaller, WingetFailureOrStillMissingAfterInstall) {
    set_path(bin.string());
    // winget fails: its record is the answer, and no folder is made.
    EXPECT_EQ(install_agent({{"agentId", "pellor"}}),
              Json({{"ok", false},
                    {"message", "winget 安装 Git.Git 未完成，退出码 1"},
                    {"stdout", "fake winget: no install\n"},
                    {"stderr", ""},
                    {"exitCode", 1}}));
    EXPECT_FALSE(fs::exists(agents));

    // winget succeeds but provides no git, so the check after install fails with winget's output.
    write_script(bin, "winget", "echo winget-out; echo winget-err >&2; exit 0");
    EXPECT_EQ(install_agent({{"agentId", "pellor"}}),
              Json({{"ok", false},
                    {"message", "Git 安装后仍未检测到 git.exe，请重启应用或手动将 Git\\bin 加入 PATH。"},
                    {"stdout", "winget-out\n"},
                    {"stderr", "winget-err\n"},
                    {"exitCode", 0}}));

    // git is there but npm is not.
    fs::create_directories(tmp / "git-only");
    // Real git is reachable through git-only while npm is removed, so only Node.js is installed
    // through winget.
    fs::create_symlink("/usr/bin/git", tmp / "git-only" / "git");
    fs::remove(bin / "npm");
    set_path(bin.string() + ":" + (tmp / "git-only").string());
    write_script(bin, "winget", "echo \"$*\" >> \"$QV_WINGET_LOG\"; echo node-out; exit 0");
    EXPECT_EQ(install_agent({{"agentId", "pellor"}, {"wingetNodePackageId", "OpenJS.NodeJS"}}),
              Json({{"ok", false},
                    {"message", "Node.js 安装后仍未检测到 npm.cmd，请重启应用后再试。"},
                    {"stdout", "node-out\n"},
                    {"stderr", ""},
                    {"exitCode", 0}}));
    EXPECT_EQ(winget_calls().back().rfind("install --id OpenJS.NodeJS -e ", 0), 0u);
    EXPECT_FALSE(fs::exists(agents));
}

}  // namespace
}  // namespace quorvalent
