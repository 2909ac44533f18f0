/*
 * Turns a raw machine snapshot into the reported record: missing names get fixed fallback texts,
 * and every byte count is cut down to whole GiB.
 */
#include "lib/commands/system_info.h"

namespace quorvalent {
namespace {

std::uint64_t whole_gib(std::uint64_t bytes) {
    // Shifting by 30 divides by 2^30 and drops the remainder, so 1.5 GiB gives 1 and anything
    // under 1 GiB gives 0.
    return bytes >> 30;
}

}  // namespace

SystemInfo system_info_from(const SystemFacts& facts) {
    SystemInfo info;
    info.os = facts.os_name.value_or("Unknown Windows");
    info.kernel = facts.kernel_version.value_or("Unknown");
    info.cpu_brand = facts.processor_brands.empty() ? "Unknown CPU" : facts.processor_brands.front();
    info.cpu_cores = facts.processor_brands.size();
    info.memory_total_gb = whole_gib(facts.memory_total_bytes);
    // Clamped to 0 when available memory is reported at or above the total, so the unsigned
    // subtraction cannot wrap.
    const std::uint64_t used = facts.memory_total_bytes > facts.memory_available_bytes
                                   ? facts.memory_total_bytes - facts.memory_available_bytes
                                   : 0;
    info.memory_used_gb = whole_gib(used);
    for (const auto& disk : facts.disks) {
        info.disks.push_back({disk.label, whole_gib(disk.total_bytes), whole_gib(disk.free_bytes)});
    }
    return info;
}

SystemInfo get_system_info() {
    return system_info_from(read_system_facts());
}

}  // namespace quorvalent
