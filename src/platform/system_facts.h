#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvalent {

struct DiskFacts {
    std::string label;  // empty when the volume has none
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;
};

// A fresh snapshot of the machine; each value that cannot be read is left out.
struct SystemFacts {
    std::optional<std::string> os_name;
    std::optional<std::string> kernel_version;
    // Brand text of each logical processor, in the system's order.
    std::vector<std::string> processor_brands;
    std::uint64_t memory_total_bytes = 0;
    std::uint64_t memory_available_bytes = 0;
    // Fixed and removable disks with a non-zero size, each once.
    std::vector<DiskFacts> disks;
};

SystemFacts read_system_facts();

}  // namespace quorvalent
