/*
 * Tests how system_info_from turns raw SystemFacts into the reported record, with fallbacks for
 * empty facts. It also checks the live get_system_info answer for plausible values, and checks
 * get_desktop_context's fixed fields, its use of PROCESSOR_IDENTIFIER and the epoch_milliseconds
 * clock conversion.
 */
#include "command_test_support.h"
#include "lib/commands/desktop_context.h"
#include "lib/commands/system_info.h"

#include <gtest/gtest.h>

namespace quorvalent {
namespace {

using testing::call_command;
using testing::ScopedEnv;

constexpr std::uint64_t gib = 1ull << 30;

TEST(SystemInfoRecord, SizesInWholeGibAndFallbacks) {
    SystemFacts facts;
    facts.os_name = "Debian GNU/Linux 12 (bookworm)";
    facts.kernel_version = "6.1.0-18-amd64";
    facts.processor_brands = {"CPU A", "CPU B"};
    facts.memory_total_bytes = 16 * gib;
    facts.memory_available_bytes = 9 * gib + gib / 2;
    // Sizes are rounded down: 1,000,204,886,016 bytes is about 931.5 GiB and reports 931, and one
    // byte short of a GiB reports 0. The unnamed disk keeps its empty name.
    facts.disks = {{"data", 1'000'204'886'016ull, gib - 1}, {"", gib, 0}};
    const SystemInfo info = system_info_from(facts);
    EXPECT_EQ(info.os, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(info.kernel, "6.1.0-18-amd64");
    // The first brand becomes the CPU brand, and the number of brands becomes the core count, here
    // 2.
    EXPECT_EQ(info.cpu_brand, "CPU A");
    EXPECT_EQ(info.cpu_cores, 2u);
    EXPECT_EQ(info.memory_total_gb, 16u);
    // Used memory is total minus available, 16 minus 9.5, rounded down.
    EXPECT_EQ(info.memory_used_gb, 6u);  // 6.5 GiB used
    ASSERT_EQ(info.disks.size(), 2u);
    EXPECT_EQ(info.disks[0].name, "data");
    EXPECT_EQ(info.disks[0].total_gb, 931u);
    EXPECT_EQ(info.disks[0].available_gb, 0u);
    EXPECT_EQ(info.disks[1].name, "");

    // Empty facts give fixed fallback texts, zero cores and no disks.
    const SystemInfo unknown = system_info_from(SystemFacts{});
    EXPECT_EQ(unknown.os, "Unknown Windows");
    EXPECT_EQ(unknown.kernel, "Unknown");
    EXPECT_EQ(unknown.cpu_brand, "Unknown CPU");
    EXPECT_EQ(unknown.cpu_cores, 0u);
    EXPECT_TRUE(unknown.disks.empty());
}

TEST(SystemInfoRecord, ThisMachine) {
    const Json info = call_command("get_system_info").json();
    const std::vector<std::string> keys{
        "os", "kernel", "cpu_brand", "cpu_cores", "memory_total_gb", "memory_used_gb", "disks"};
    for (const auto& key : keys) EXPECT_TRUE(info.contains(key)) << key;
    // Live values vary, so the test checks only that the keys are present, the counts are positive
    // and used memory is not above the total.
    EXPECT_GT(info["cpu_cores"].get<std::uint64_t>(), 0u);
    EXPECT_GT(info["memory_total_gb"].get<std::uint64_t>(), 0u);
    EXPECT_LE(info["memory_used_gb"].get<std::uint64_t>(), info["memory_total_gb"].get<std::uint64_t>());
    EXPECT_NE(info["kernel"], "Unknown");
    for (const auto& disk : info["disks"]) {
        EXPECT_TRUE(disk["name"].is_string());
        EXPECT_TRUE(disk["total_gb"].is_number_unsigned());
        EXPECT_TRUE(disk["available_gb"].is_number_unsigned());
    }
}

TEST(DesktopContextRecord, FixedAndEnvironmentValues) {
    {
        // With the variable unset, active_app falls back to "Windows Desktop".
        ScopedEnv unset("PROCESSOR_IDENTIFIER", std::nullopt);
        // captured_at must fall between the two clock readings taken around the call.
        const auto before = epoch_milliseconds(std::chrono::system_clock::now());
        const Json context = call_command("get_desktop_context").json();
        const auto after = epoch_milliseconds(std::chrono::system_clock::now());
        EXPECT_EQ(context["active_window_title"], active_window_note);
        EXPECT_EQ(context["active_app"], "Windows Desktop");
        EXPECT_EQ(context["selected_text"], "");
        EXPECT_EQ(context["clipboard_text"], "");
        EXPECT_EQ(context["current_file_hint"], std::filesystem::current_path().string());
        EXPECT_GE(context["captured_at"].get<std::uint64_t>(), before);
        EXPECT_LE(context["captured_at"].get<std::uint64_t>(), after);
    }
    ScopedEnv set("PROCESSOR_IDENTIFIER", " Intel64 Family 6 Model 154 ");
    // The value is used as given, with its surrounding spaces.
    EXPECT_EQ(get_desktop_context().active_app, " Intel64 Family 6 Model 154 ");
    // A value that is not valid UTF-8 is ignored, and the fallback returns.
    ScopedEnv invalid("PROCESSOR_IDENTIFIER", "bad\xff");
    EXPECT_EQ(get_desktop_context().active_app, "Windows Desktop");
}

TEST(DesktopContextRecord, ClockBeforeTheEpochGivesZero) {
    using namespace std::chrono;
    // A time before the epoch clamps to 0 instead of wrapping the unsigned result. Parts below a
    // millisecond are dropped, so 1,700,000,000,123,999,999 ns gives 1,700,000,000,123 ms, not
    // ...124.
    EXPECT_EQ(epoch_milliseconds(system_clock::time_point(seconds(-5))), 0u);
    EXPECT_EQ(epoch_milliseconds(system_clock::time_point(nanoseconds(1'700'000'000'123'999'999))),
              1'700'000'000'123u);
}

}  // namespace
}  // namespace quorvalent
