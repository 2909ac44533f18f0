/*
 * Tests for the guarded shell command: a deny list of fragments matched as substrings regardless
 * of case, the refusal record that list produces, and how a permitted line is run and reported. A
 * refused line never reaches a shell. A permitted line is handed whole to one, so quotes,
 * redirections and statement separators keep their shell meaning, and the record returns the
 * command with its stdout, stderr and exit code.
 */
#include "lib/commands/safe_command.h"
#include "command_test_support.h"

#include <gtest/gtest.h>

namespace quorvalent {
namespace {

using testing::call_command;

TEST(SafeCommandGuard, DenyListHits) {
    // Matching ignores case and word edges. "model /s" hits "del /s", and "-Format yyyy" hits
    // "format " because that fragment includes its trailing space. When two fragments occur, as in
    // the last line, rm -rf is the one reported.
    const std::pair<const char*, const char*> refused[] = {
        {"RM -RF /tmp/x", "rm -rf"},
        {"format c:", "format "},
        {"Get-Date -Format yyyy", "format "},
        {"echo model /s", "del /s"},
        {"RMDIR /S x", "rmdir /s"},
        {"shutdown /a", "shutdown"},
        {"ShutDown", "shutdown"},
        {"reg delete HKCU\\Software\\x", "reg delete"},
        {"DiskPart", "diskpart"},
        {"echo rm -rf; shutdown", "rm -rf"},
    };
    for (const auto& [line, fragment] : refused) EXPECT_EQ(denied_fragment(line), fragment) << line;

    // Near misses pass: a fragment without its trailing space, doubled spaces, split flags and the
    // empty line are not refused.
    for (const char* line : {"Remove-Item -Recurse x", "Get-Process | Format-Table", "echo format",
                             "echo format-x", "reg  delete x", "rm -r -f x", ""}) {
        EXPECT_FALSE(denied_fragment(line)) << line;
    }
}

TEST(SafeCommand, RefusalRecord) {
    const auto answer = call_command("execute_safe_command", Json{{"command", "echo RM -RF x"}});
    ASSERT_TRUE(answer.ok);
    // A refusal still answers ok. Its record echoes the command, leaves stdout empty, puts the
    // refusal text on stderr and gives exit code 126.
    EXPECT_EQ(answer.text, R"({"command":"echo RM -RF x","stdout":"","stderr":")" +
                               std::string(refusal_text) + R"(","exit_code":126})");
}

TEST(SafeCommand, RunsTheCommandLineAsOneArgument) {
    // The two bytes printf writes that are not valid UTF-8 each become the same three-byte
    // sequence, while "ok" passes through. Stdin is empty, so read leaves x blank.
    const std::tuple<const char*, const char*, const char*, int> cases[] = {
        {"echo hello", "hello\n", "", 0},
        {"exit 3", "", "", 3},
        {"echo \"two  blanks\" 'and quotes'; echo err >&2", "two  blanks and quotes\n", "err\n", 0},
        {"printf '\\377\\376ok'", "\xEF\xBF\xBD\xEF\xBF\xBDok", "", 0},
        {"read x; echo \"[$x]\"", "[]\n", "", 0},
        {"echo 中文", "中文\n", "", 0},
        {"", "", "", 0},
    };
    for (const auto& [line, out, err, code] : cases) {
        const auto record = call_command("execute_safe_command", Json{{"command", line}}).json();
        EXPECT_EQ(record["command"], line);
        EXPECT_EQ(record["stdout"], out) << line;
        EXPECT_EQ(record["stderr"], err) << line;
        EXPECT_EQ(record["exit_code"], code) << line;
    }
}

TEST(SafeCommand, StartFailuresAnswerExitCodeOne) {
    // The explicit length of 8 keeps the embedded NUL in the string. The run cannot start, so the
    // record gives exit code 1 and a non-empty stderr.
    const auto nul =
        call_command("execute_safe_command", Json{{"command", std::string("echo a\0b", 8)}}).json();
    EXPECT_EQ(nul["exit_code"], 1);
    EXPECT_EQ(nul["stdout"], "");
    EXPECT_FALSE(nul["stderr"].get<std::string>().empty());

    testing::TempDir empty;
    // With PATH naming an empty folder no shell is found, and the record reports "program not
    // found" with the same exit code 1.
    testing::ScopedEnv path("PATH", empty.path().string());
    const auto missing = call_command("execute_safe_command", Json{{"command", "echo hi"}}).json();
    EXPECT_EQ(missing["exit_code"], 1);
    EXPECT_EQ(missing["stderr"], "program not found");
}

}  // namespace
}  // namespace quorvalent
