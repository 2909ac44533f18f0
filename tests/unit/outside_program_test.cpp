#include "command_test_support.h"
#include "platform/process.h"
#include "platform/program_search.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace quorvalent {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_script;

ProgramOutcome run_bash(const std::string& script) {
    return run_program({"bash", {"--noprofile", "--norc", "-c", script}, {}, {}});
}

TEST(OutsidePrograms, ExitCodesAndSignals) {
    const std::pair<const char*, int> cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + 15},
        {"kill -KILL $$", 128 + 9},
    };
    for (const auto& [script, code] : cases) {
        const auto outcome = run_bash(script);
        ASSERT_TRUE(outcome.started) << outcome.start_error;
        EXPECT_EQ(outcome.exit_code, code) << script;
    }
}

TEST(OutsidePrograms, CapturesBothStreamsWithEmptyInput) {
    const auto outcome = run_bash("echo out; echo err >&2; read line; echo \"read:$?:$line\"");
    EXPECT_EQ(outcome.stdout_bytes, "out\nread:1:\n");
    EXPECT_EQ(outcome.stderr_bytes, "err\n");
}

TEST(OutsidePrograms, WorkingFolderAndEnvironment) {
    TempDir dir;
    ScopedEnv inherited("QV_TEST_INHERITED", "kept");
    const auto outcome = run_program({"bash",
                                      {"-c", "pwd; echo $QV_TEST_INHERITED $QV_TEST_SET"},
                                      dir.path().string(),
                                      {{"QV_TEST_SET", "set"}}});
    EXPECT_EQ(outcome.stdout_bytes, dir.path().string() + "\nkept set\n");

    const auto missing_dir = run_program({"bash", {"-c", "true"}, (dir / "missing").string(), {}});
    EXPECT_FALSE(missing_dir.started);
    EXPECT_EQ(missing_dir.start_error, "No such file or directory (os error 2)");
}

TEST(OutsidePrograms, StartFailures) {
    TempDir dir;
    EXPECT_EQ(run_program({"qv-no-such-program", {}, {}, {}}).start_error, "program not found");
    EXPECT_EQ(run_program({(dir / "missing").string(), {}, {}, {}}).start_error,
              "No such file or directory (os error 2)");
    testing::write_file(dir / "plain", "not a program");
    EXPECT_EQ(run_program({(dir / "plain").string(), {}, {}, {}}).start_error,
              "Permission denied (os error 13)");

    const auto nul_argument = run_program({"bash", {"-c", std::string("echo a\0b", 8)}, {}, {}});
    EXPECT_FALSE(nul_argument.started);
    EXPECT_FALSE(nul_argument.start_error.empty());
    EXPECT_FALSE(run_program({std::string("bash\0x", 6), {}, {}, {}}).started);
    EXPECT_FALSE(run_program({"bash", {}, std::string("/tmp\0x", 6), {}}).started);
}

// A program planted in the current folder, or reached through a relative
// search-path entry, is never started.
TEST(OutsidePrograms, LooksOnlyInAbsoluteSearchPathEntries) {
    TempDir dir;
    write_script(dir.path(), "qv-planted", "echo planted");
    write_script(dir / "sub", "qv-planted", "echo planted");
    const auto old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        ScopedEnv path("PATH", "sub::.:/usr/bin:/bin");
        EXPECT_FALSE(find_program("qv-planted"));
        EXPECT_EQ(run_program({"qv-planted", {}, {}, {}}).start_error, "program not found");
    }
    {
        ScopedEnv path("PATH", (dir / "sub").string());
        EXPECT_EQ(find_program("qv-planted"), (dir / "sub" / "qv-planted").string());
    }
    std::filesystem::current_path(old_dir);
}

TEST(OutsidePrograms, CapsEachStreamAndDrainsTheRest) {
    // 20 MiB on each stream: the program must not block on a full pipe, and
    // only the first 16 MiB of each stream are kept.
    const auto outcome = run_bash("head -c 20971520 /dev/zero; head -c 20971520 /dev/zero >&2; exit 4");
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exit_code, 4);
    const std::string marker = output_truncated_marker;
    ASSERT_EQ(outcome.stdout_bytes.size(), output_stream_cap + marker.size());
    ASSERT_EQ(outcome.stderr_bytes.size(), output_stream_cap + marker.size());
    EXPECT_EQ(outcome.stdout_bytes.substr(output_stream_cap), marker);
    EXPECT_EQ(outcome.stderr_bytes.substr(output_stream_cap), marker);

    const auto exact = run_bash("head -c 16777216 /dev/zero");
    EXPECT_EQ(exact.stdout_bytes.size(), output_stream_cap);
}

TEST(Utf8Decoding, ReplacesEachIllFormedSequence) {
    const std::pair<std::string, std::string> cases[] = {
        {"ok", "ok"},
        {"\xff\xfeok", "\xEF\xBF\xBD\xEF\xBF\xBDok"},
        {"a\xe2\x82", "a\xEF\xBF\xBD"},                            // cut three-byte sequence: one replacement
        {"\xe2\x82\xac", "\xe2\x82\xac"},                          // the euro sign stays
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"中\x80文", "中\xEF\xBF\xBD文"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_utf8_lossy(bytes), text);
}

}  // namespace
}  // namespace quorvalent
