/*
 * Tests the command record readers and writers. It checks the readers' exact error texts for wrong
 * JSON and the object and array forms they accept. It checks the writers' exact JSON text. It also
 * checks how the command table wraps reader errors and matches command names exactly.
 */
#include "command_test_support.h"
#include "lib/commands/record_readers.h"
#include "lib/commands/record_writers.h"
#include "lib/native_command.h"

#include <gtest/gtest.h>

namespace quorvalent {
namespace {

using testing::call_command;

// Returns the error text, or "(read)" when the payload was accepted, so a case that expects an
// error fails with a visible value.
std::string runtime_error_of(const std::string& payload) {
    try {
        read_install_runtime_payload_arg(Json::parse(payload));
    } catch (const ArgumentError& error) {
        return error.what();
    }
    return "(read)";
}

std::string agent_error_of(const std::string& payload) {
    try {
        read_install_external_agent_payload_arg(Json::parse(payload));
    } catch (const ArgumentError& error) {
        return error.what();
    }
    return "(read)";
}

TEST(CommandRecordReaders, RuntimePayloadErrorTexts) {
    // A missing field is named. Type errors name the kind, and for scalars also the value, with a
    // float keeping its ".0". The array form expects two elements, so zero or one is too few and
    // three too many.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"packageId":"x"})", "missing field `component`"},
        {R"({})", "missing field `component`"},
        {R"({"component":5})", "invalid type: integer `5`, expected a string"},
        {R"({"component":-7})", "invalid type: integer `-7`, expected a string"},
        {R"({"component":1.5})", "invalid type: floating point `1.5`, expected a string"},
        {R"({"component":2.0})", "invalid type: floating point `2.0`, expected a string"},
        {R"({"component":true})", "invalid type: boolean `true`, expected a string"},
        {R"({"component":null})", "invalid type: null, expected a string"},
        {R"({"component":[]})", "invalid type: sequence, expected a string"},
        {R"({"component":{}})", "invalid type: map, expected a string"},
        {R"({"component":"node","packageId":false})", "invalid type: boolean `false`, expected a string"},
        // Entries are read in byte order of their keys: "component" comes first.
        {R"({"packageId":1,"component":2})", "invalid type: integer `2`, expected a string"},
        {R"("node")", R"(invalid type: string "node", expected struct InstallRuntimePayload)"},
        {R"("say \"hi\"\n")",
         R"(invalid type: string "say \"hi\"\n", expected struct InstallRuntimePayload)"},
        {R"(5)", "invalid type: integer `5`, expected struct InstallRuntimePayload"},
        {R"(null)", "invalid type: null, expected struct InstallRuntimePayload"},
        {R"(false)", "invalid type: boolean `false`, expected struct InstallRuntimePayload"},
        {R"([])", "invalid length 0, expected struct InstallRuntimePayload with 2 elements"},
        {R"(["node"])", "invalid length 1, expected struct InstallRuntimePayload with 2 elements"},
        {R"(["node",null,"x"])", "invalid length 3, expected fewer elements in array"},
        // Element types are tested before the length.
        {R"([5])", "invalid type: integer `5`, expected a string"},
        {R"(["node",7,"x"])", "invalid type: integer `7`, expected a string"},
        {R"([null,null])", "invalid type: null, expected a string"},
    };
    // The payload is printed with each failure so the failing case is identifiable.
    for (const auto& [payload, error] : cases) EXPECT_EQ(runtime_error_of(payload), error) << payload;
}

// The agent array form expects four elements. Field names are case-sensitive, so "AgentId" leaves
// agentId missing.
TEST(CommandRecordReaders, AgentPayloadErrorTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"agentId":null})", "invalid type: null, expected a string"},
        {R"({"AgentId":"tidewren"})", "missing field `agentId`"},
        {R"({"agentId":"a","repoUrl":3})", "invalid type: integer `3`, expected a string"},
        {R"({"agentId":"a","wingetNodePackageId":[1]})", "invalid type: sequence, expected a string"},
        {R"(["a"])", "invalid length 1, expected struct InstallExternalAgentPayload with 4 elements"},
        {R"(["a",null,null,null,null])", "invalid length 5, expected fewer elements in array"},
        {R"("x")", R"(invalid type: string "x", expected struct InstallExternalAgentPayload)"},
        {R"({"agentId":{"nested":1}})", "invalid type: map, expected a string"},
    };
    for (const auto& [payload, error] : cases) EXPECT_EQ(agent_error_of(payload), error) << payload;
}

TEST(CommandRecordReaders, RuntimePayloadForms) {
    // A missing packageId and a null one both leave it absent.
    const auto only_component = read_install_runtime_payload_arg(Json::parse(R"({"component":"node"})"));
    EXPECT_EQ(only_component.component, "node");
    EXPECT_FALSE(only_component.package_id);
    EXPECT_FALSE(
        read_install_runtime_payload_arg(Json::parse(R"({"component":"node","packageId":null})")).package_id);

    // Array elements fill the fields in order: component, then packageId.
    const auto array = read_install_runtime_payload_arg(Json::parse(R"(["python","Python.Python.3.12"])"));
    EXPECT_EQ(array.component, "python");
    EXPECT_EQ(array.package_id, "Python.Python.3.12");
    EXPECT_FALSE(read_install_runtime_payload_arg(Json::parse(R"(["python",null])")).package_id);

    // Texts are kept as they arrive: no trimming, an empty text stays empty.
    const auto kept =
        read_install_runtime_payload_arg(Json::parse(R"({"component":" Node ","packageId":""})"));
    EXPECT_EQ(kept.component, " Node ");
    EXPECT_EQ(kept.package_id, "");
}

TEST(CommandRecordReaders, AgentPayloadForms) {
    // Unknown keys such as "extra" are ignored. Null optional fields read as absent, and the id
    // keeps its blanks.
    const auto extra = read_install_external_agent_payload_arg(
        Json::parse(R"({"agentId":"  tidewren  ","extra":[1,2],"repoUrl":null,"wingetGitPackageId":"G"})"));
    EXPECT_EQ(extra.agent_id, "  tidewren  ");
    EXPECT_FALSE(extra.repo_url);
    EXPECT_EQ(extra.winget_git_package_id, "G");
    EXPECT_FALSE(extra.winget_node_package_id);

    const auto array = read_install_external_agent_payload_arg(
        Json::parse(R"(["x","https://h/r.git",null,"OpenJS.NodeJS.LTS"])"));
    EXPECT_EQ(array.agent_id, "x");
    EXPECT_EQ(array.repo_url, "https://h/r.git");
    EXPECT_FALSE(array.winget_git_package_id);
    EXPECT_EQ(array.winget_node_package_id, "OpenJS.NodeJS.LTS");
}

TEST(CommandRecordReaders, RepeatedFieldInEntries) {
    const Json first = "node", second = "python";
    // The shape names the record and its fields; two entries under "component" must be refused as
    // a duplicate rather than one overwriting the other.
    const RecordShape shape{"InstallRuntimePayload", {"component", "packageId"}, 1};
    try {
        read_record_entries(shape, {{"component", &first}, {"component", &second}});
        FAIL() << "a repeated field was accepted";
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "duplicate field `component`");
    }
}

TEST(CommandRecordReaders, CommandArgument) {
    // Command text is passed through unchanged, blanks included.
    EXPECT_EQ(read_command_arg(Json("")), "");
    EXPECT_EQ(read_command_arg(Json(" echo  hi ")), " echo  hi ");
    try {
        read_command_arg(Json(5));
        FAIL();
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "invalid type: integer `5`, expected a string");
    }
}

TEST(CommandRecordWriters, ExactJson) {
    SystemInfo info{"Debian GNU/Linux 12 (bookworm)", "6.1.0", "Intel(R) Core(TM) i7", 8, 16, 6,
                    {{"数据", 931, 12}, {"", 1, 0}}};
    EXPECT_EQ(
        write_system_info_json(info),
        R"j({"os":"Debian GNU/Linux 12 (bookworm)","kernel":"6.1.0","cpu_brand":"Intel(R) Core(TM) i7",)j"
        R"j("cpu_cores":8,"memory_total_gb":16,"memory_used_gb":6,"disks":[{"name":"数据","total_gb":931,)j"
        R"j("available_gb":12},{"name":"","total_gb":1,"available_gb":0}]})j");
    info.disks.clear();
    // The largest 64-bit value must print in full, and no disks gives an empty array.
    info.cpu_cores = 18446744073709551615ull;
    EXPECT_EQ(
        write_system_info_json(info),
        R"j({"os":"Debian GNU/Linux 12 (bookworm)","kernel":"6.1.0","cpu_brand":"Intel(R) Core(TM) i7",)j"
        R"j("cpu_cores":18446744073709551615,"memory_total_gb":16,"memory_used_gb":6,"disks":[]})j");

    EXPECT_EQ(write_desktop_context_json({"标题", "app", "", "", "/home/u", 1700000000123}),
              R"j({"active_window_title":"标题","active_app":"app","selected_text":"","clipboard_text":"",)j"
              R"j("current_file_hint":"/home/u","captured_at":1700000000123})j");

    EXPECT_EQ(
        write_command_result_json({"echo \"a\"\\", "line\n\ttab\r\b\f\x01", "", -1}),
        R"j({"command":"echo \"a\"\\","stdout":"line\n\ttab\r\b\f\u0001","stderr":"","exit_code":-1})j");

    // failure() fills stdout and stderr with empty text and exitCode with null.
    EXPECT_EQ(write_install_result_json(InstallResult::failure("agentId 不能为空。")),
              R"j({"ok":false,"message":"agentId 不能为空。","stdout":"","stderr":"","exitCode":null})j");
    EXPECT_EQ(write_install_result_json({true, "ok", "out", "err", 0}),
              R"j({"ok":true,"message":"ok","stdout":"out","stderr":"err","exitCode":0})j");
    // The lowest 32-bit integer is written unchanged.
    EXPECT_EQ(write_install_result_json({false, "m", "", "", -2147483648}),
              R"j({"ok":false,"message":"m","stdout":"","stderr":"","exitCode":-2147483648})j");
}

// The shell's wrapping of reading errors, through the real table.
TEST(CommandDispatch, RefusesUnreadableArguments) {
    // Refusals read "invalid args `<arg>` for command `<name>`: <reason>". A missing top-level
    // argument gets the table's own reason, while a present but unreadable one carries the
    // reader's text.
    const std::tuple<const char*, Json, const char*> cases[] = {
        {"execute_safe_command", Json::object(),
         "invalid args `command` for command `execute_safe_command`: command execute_safe_command missing "
         "required key command"},
        {"execute_safe_command", Json{{"command", 5}},
         "invalid args `command` for command `execute_safe_command`: invalid type: integer `5`, expected a "
         "string"},
        {"install_runtime_component", Json{{"component", "node"}},
         "invalid args `payload` for command `install_runtime_component`: command install_runtime_component "
         "missing "
         "required key payload"},
        {"install_external_agent", Json{{"payload", Json::object()}},
         "invalid args `payload` for command `install_external_agent`: missing field `agentId`"},
    };
    for (const auto& [name, args, refusal] : cases) {
        const auto answer = call_command(name, args);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.text, refusal);
    }
}

TEST(CommandDispatch, MatchesNamesExactly) {
    // Lookup is exact: different case and an extra suffix are both unhandled.
    EXPECT_FALSE(testing::start_call("Get_system_info").handled);
    EXPECT_FALSE(testing::start_call("get_system_infos").handled);
    // Unrelated extra arguments are ignored.
    const auto answer = call_command("get_system_info", Json{{"unrelated", 1}});
    ASSERT_TRUE(answer.ok);
    EXPECT_TRUE(answer.json().contains("disks"));
}

}  // namespace
}  // namespace quorvalent
