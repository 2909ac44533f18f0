/*
 * Gathers a snapshot of the machine from Linux sources. The OS name comes from os-release, the
 * kernel from uname, processors from /proc/cpuinfo and memory from /proc/meminfo. Disks come from
 * /proc/self/mounts, with sizes from statvfs and labels from /dev/disk/by-label. read_system_facts
 * calls each reader in turn. A source that cannot be read leaves its fact empty, unset or zero
 * rather than failing the whole call.
 */
#include "platform/system_facts.h"

#include "platform/utf8.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace quorvalent {
namespace {

namespace fs = std::filesystem;

// A value of os-release: quotes removed, backslash escapes resolved.
std::string unquote_os_release_value(const std::string& raw) {
    // A value that is unquoted, or whose quotes do not match, is returned unchanged.
    if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front())
        return raw;
    std::string value;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        // Only inside double quotes is a backslash dropped and the next character taken literally,
        // so "a\"b" gives a"b. A backslash just before the closing quote is kept.
        if (raw[i] == '\\' && raw.front() == '"' && i + 2 < raw.size()) ++i;
        value += raw[i];
    }
    return value;
}

std::optional<std::string> read_os_name() {
    // The second file is tried when the first cannot be opened or names neither PRETTY_NAME nor
    // NAME.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        if (!file) continue;
        std::map<std::string, std::string> values;
        std::string line;
        while (std::getline(file, line)) {
            const auto eq = line.find('=');
            // Lines without '=' and comment lines are skipped. A repeated key keeps its last
            // value.
            if (eq == std::string::npos || line.front() == '#') continue;
            values[line.substr(0, eq)] = unquote_os_release_value(line.substr(eq + 1));
        }
        // PRETTY_NAME is preferred over NAME.
        if (!values["PRETTY_NAME"].empty()) return decode_utf8_lossy(values["PRETTY_NAME"]);
        if (!values["NAME"].empty()) return decode_utf8_lossy(values["NAME"]);
    }
    return std::nullopt;
}

std::optional<std::string> read_kernel_version() {
    utsname names{};
    if (::uname(&names) != 0) return std::nullopt;
    return decode_utf8_lossy(names.release);
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One brand per "processor" block of /proc/cpuinfo.
std::vector<std::string> read_processor_brands() {
    std::ifstream file("/proc/cpuinfo");
    std::vector<std::string> brands;
    std::string line;
    while (std::getline(file, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, colon));
        // Each processor line starts a new entry. A block without a model name leaves an empty
        // brand.
        if (key == "processor") {
            brands.emplace_back();
        } else if (key == "model name" && !brands.empty()) {
            // A model name seen before any processor line is ignored.
            brands.back() = decode_utf8_lossy(trimmed(line.substr(colon + 1)));
        }
    }
    return brands;
}

void read_memory(SystemFacts& facts) {
    std::ifstream file("/proc/meminfo");
    std::map<std::string, std::uint64_t> kib;
    std::string key;
    std::uint64_t value = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        // Lines look like "MemTotal: 16318412 kB". The key keeps its colon, and the value is in
        // KiB.
        if (fields >> key >> value) kib[key] = value;
    }
    // A missing MemTotal gives 0.
    facts.memory_total_bytes = kib["MemTotal:"] * 1024;
    const auto available = kib.find("MemAvailable:");
    // MemFree is used when the kernel does not report MemAvailable.
    facts.memory_available_bytes = (available != kib.end() ? available->second : kib["MemFree:"]) * 1024;
}

// Undoes the octal escapes (\040) of /proc/self/mounts.
std::string unescape_mount_field(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded, so \040 becomes a space.
        // Anything else is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// Undoes udev's \xNN escapes in /dev/disk/by-label names.
std::string unescape_label(const std::string& name) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // "\x20" becomes a space. The index then skips the four characters of the escape.
        if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size()) {
            const std::string hex = name.substr(i + 2, 2);
            if (hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                text += static_cast<char>(std::stoi(hex, nullptr, 16));
                i += 3;
                continue;
            }
        }
        text += name[i];
    }
    return text;
}

// Device number -> volume label.
std::map<dev_t, std::string> read_volume_labels() {
    std::map<dev_t, std::string> labels;
    std::error_code error;
    // A missing by-label directory sets the error, and no labels are returned.
    for (const auto& entry : fs::directory_iterator("/dev/disk/by-label", error)) {
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
            // stat follows the link, so the label is keyed by the number of the device it points
            // to. That is the same key read_disks gets from the mount source.
            labels[info.st_rdev] = decode_utf8_lossy(unescape_label(entry.path().filename().string()));
        }
    }
    return labels;
}

// Loop devices, RAM disks and optical drives are no disks of the user's.
bool is_listed_device_kind(const std::string& device_path) {
    std::error_code error;
    // Resolves names such as /dev/mapper/x to the kernel device (for example dm-0) before matching
    // prefixes. A path that cannot be resolved is left out.
    const std::string name = fs::canonical(device_path, error).filename().string();
    if (error) return false;
    for (const char* prefix : {"loop", "ram", "zram", "sr", "nbd"}) {
        if (name.rfind(prefix, 0) == 0) return false;
    }
    return true;
}

std::vector<DiskFacts> read_disks() {
    const auto labels = read_volume_labels();
    std::vector<DiskFacts> disks;
    std::set<dev_t> seen;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source, mount_point;
        if (!(fields >> source >> mount_point)) continue;
        source = unescape_mount_field(source);
        mount_point = unescape_mount_field(mount_point);
        struct stat device {};
        // Only sources that are block devices under /dev count, which skips tmpfs, proc and
        // network mounts.
        if (source.rfind("/dev/", 0) != 0 || ::stat(source.c_str(), &device) != 0 ||
            !S_ISBLK(device.st_mode)) {
            continue;
        }
        // Each device is listed once, under its first mount point in the table; bind mounts and
        // repeats are skipped.
        if (seen.count(device.st_rdev) || !is_listed_device_kind(source)) continue;
        struct statvfs sizes {};
        if (::statvfs(mount_point.c_str(), &sizes) != 0) continue;
        // For example, 1,000,000 blocks of 4096 bytes give 4,096,000,000 bytes.
        const std::uint64_t total = static_cast<std::uint64_t>(sizes.f_blocks) * sizes.f_frsize;
        // A zero-size result is not marked as seen, so a later mount of the same device can still
        // count.
        if (total == 0) continue;
        seen.insert(device.st_rdev);
        const auto label = labels.find(device.st_rdev);
        disks.push_back({label != labels.end() ? label->second : std::string(), total,
                         static_cast<std::uint64_t>(sizes.f_bfree) * sizes.f_frsize});
    }
    return disks;
}

}  // namespace

// The readers do not depend on each other, so their order only sets the order of the fields.
SystemFacts read_system_facts() {
    SystemFacts facts;
    facts.os_name = read_os_name();
    facts.kernel_version = read_kernel_version();
    facts.processor_brands = read_processor_brands();
    read_memory(facts);
    facts.disks = read_disks();
    return facts;
}

}  // namespace quorvalent
