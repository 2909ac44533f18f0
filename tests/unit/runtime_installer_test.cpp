#include "installer_fixture.h"

namespace quorvalent {
namespace {

using testing::InstallerTest;
using testing::write_script;

constexpr const char* winget_flags =
    " -e --accept-package-agreements --accept-source-agreements --silent "
    "--disable-interactivity";

class RuntimeInstaller : public InstallerTest {
protected:
    void fake_winget(const std::string& body) {
        write_script(bin, "winget", "echo \"$*\" >> \"$QV_WINGET_LOG\"\n" + body);
    }
};

TEST_F(RuntimeInstaller, PicksThePackageId) {
    fake_winget("echo installed; exit 0");
    const std::pair<Json, std::string> cases[] = {
        {{{"component", "node"}}, "OpenJS.NodeJS.LTS"},
        {{{"component", "python"}, {"packageId", "  Python.Python.3.11 \t"}}, "Python.Python.3.11"},
        {{{"component", "git"}, {"packageId", "   "}}, "Git.Git"},
        {Json::array({"python", nullptr}), "Python.Python.3.12"},
    };
    for (const auto& [payload, id] : cases) {
        EXPECT_EQ(install_runtime(payload), Json({{"ok", true},
                                                  {"message", "winget：" + id + " 已就绪（或已安装）。"},
                                                  {"stdout", "installed\n"},
                                                  {"stderr", ""},
                                                  {"exitCode", 0}}));
    }
    EXPECT_EQ(winget_calls(),
              (std::vector<std::string>{"install --id OpenJS.NodeJS.LTS" + std::string(winget_flags),
                                        "install --id Python.Python.3.11" + std::string(winget_flags),
                                        "install --id Git.Git" + std::string(winget_flags),
                                        "install --id Python.Python.3.12" + std::string(winget_flags)}));
}

TEST_F(RuntimeInstaller, UnknownComponentsAndBadPackageIdsStartNothing) {
    for (const char* component : {"Node", " node", "rust", ""}) {
        EXPECT_EQ(install_runtime({{"component", component}, {"packageId", "Rust.Rust"}}),
                  testing::failure_record("未知组件「" + std::string(component) +
                                          "」，可选 node / python / git。"));
    }
    for (const char* id : {"-e", "Git.Git; rm", "Git Git", ".hidden", "Git.Git\n--source"}) {
        EXPECT_EQ(install_runtime({{"component", "git"}, {"packageId", id}}),
                  testing::failure_record("winget 包 ID「" + std::string(id) +
                                          "」无效：只能由字母、数字和 . _ + - 组成，且以字母或数字开头。"))
            << id;
    }
    EXPECT_TRUE(winget_calls().empty());
}

TEST_F(RuntimeInstaller, WingetOutcomes) {
    struct Case {
        std::string script;
        bool ok;
        int code;
    };
    const Case cases[] = {
        {"echo 'Failed to install'; exit 0", true, 0},
        {"echo 'Package is ALREADY INSTALLED'; exit 5", true, 5},
        {"echo '已安装'; exit 7", true, 7},
        {"echo '已成功安装' >&2; exit 7", true, 7},
        {"echo 'no newer package versions are available'; exit 9", true, 9},
        {"echo 'No applicable upgrade found'; exit 9", true, 9},
        {"echo 'No newer package versions are available'; exit 9", false, 9},
        // A fragment split across the two streams does not match.
        {"printf already; printf ' installed' >&2; exit 2", false, 2},
        {"kill -KILL $$", false, 137},
    };
    for (const auto& c : cases) {
        fake_winget(c.script);
        const Json result = install_runtime({{"component", "node"}});
        EXPECT_EQ(result["ok"], c.ok) << c.script;
        EXPECT_EQ(result["exitCode"], c.code) << c.script;
        EXPECT_EQ(result["message"],
                  c.ok ? "winget：OpenJS.NodeJS.LTS 已就绪（或已安装）。"
                       : "winget 安装 OpenJS.NodeJS.LTS 未完成，退出码 " + std::to_string(c.code))
            << c.script;
    }
}

TEST_F(RuntimeInstaller, WithoutWingetOrAptItCannotStart) {
    set_path(bin.string());
    std::filesystem::remove(bin / "winget");
    EXPECT_EQ(install_runtime({{"component", "git"}}),
              Json({{"ok", false},
                    {"message",
                     "无法执行 winget（program not found）。请安装「应用安装程序」或使用 Windows 11 / 新版 "
                     "Windows 10。"},
                    {"stdout", ""},
                    {"stderr", "program not found"},
                    {"exitCode", nullptr}}));
}

// Without winget, the stand-in installs the matching Debian packages.
TEST_F(RuntimeInstaller, StandInMapsPackagesToApt) {
    set_path(bin.string());
    std::filesystem::remove(bin / "winget");
    const auto apt_log = tmp / "apt.log";
    set_env("QV_APT_LOG", apt_log.string());
    set_env("QV_INSTALLED", "installed");
    write_script(bin, "dpkg-query",
                 "for p in \"$@\"; do case $p in -*) ;; *) echo \"$QV_INSTALLED\";; esac; done");
    write_script(bin, "apt-get",
                 "echo \"apt-get $*\" >> \"$QV_APT_LOG\"; echo apt-out; exit ${QV_APT_EXIT:-0}");
    write_script(bin, "sudo", "shift; exec \"$@\"");

    const Json present = install_runtime({{"component", "git"}});
    EXPECT_EQ(present["ok"], true);
    EXPECT_NE(present["stdout"].get<std::string>().find("already installed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(apt_log));

    set_env("QV_INSTALLED", "not-installed");
    const Json installed = install_runtime({{"component", "node"}});
    EXPECT_EQ(installed["ok"], true);
    EXPECT_EQ(installed["exitCode"], 0);
    EXPECT_EQ(installed["stdout"], "apt-out\nSuccessfully installed\n");
    EXPECT_EQ(testing::read_file(apt_log), "apt-get install -y -q --no-install-recommends nodejs npm\n");

    set_env("QV_APT_EXIT", "100");
    const Json failed = install_runtime({{"component", "python"}});
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["message"], "winget 安装 Python.Python.3.12 未完成，退出码 100");

    const Json unknown = install_runtime({{"component", "node"}, {"packageId", "Some.Other"}});
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_EQ(unknown["stdout"], "No package found matching input criteria.\n");
    EXPECT_EQ(unknown["exitCode"], static_cast<int>(0x8A150014u));
}

// Installations wait for each other in arrival order; other commands answer meanwhile.
TEST_F(RuntimeInstaller, OneInstallationAtATimeWhileOthersAnswer) {
    // No git on the search path: the agent installer asks winget for it too.
    set_path(bin.string());
    fake_winget(
        "echo \"start $3\" >> \"$QV_WINGET_LOG.order\"; /bin/sleep 1; echo \"end $3\" >> "
        "\"$QV_WINGET_LOG.order\"");
    auto first = testing::start_call("install_runtime_component",
                                     {{"payload", {{"component", "node"}, {"packageId", "First.Pkg"}}}});
    auto second =
        testing::start_call("install_external_agent",
                            {{"payload", {{"agentId", "pellor"}, {"wingetGitPackageId", "Second.Pkg"}}}});
    auto third = testing::start_call("install_runtime_component",
                                     {{"payload", {{"component", "git"}, {"packageId", "Third.Pkg"}}}});
    const auto context = testing::call_command("get_desktop_context");
    EXPECT_TRUE(context.ok);

    const auto a = first.answer.get(), b = second.answer.get(), c = third.answer.get();
    EXPECT_LT(context.at, a.at);
    EXPECT_LT(a.at, b.at);
    EXPECT_LT(b.at, c.at);
    EXPECT_EQ(
        testing::read_file(winget_log.string() + ".order"),
        "start First.Pkg\nend First.Pkg\nstart Second.Pkg\nend Second.Pkg\nstart Third.Pkg\nend Third.Pkg\n");
}

}  // namespace
}  // namespace quorvalent
