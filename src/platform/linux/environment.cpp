/*
 * Reads environment variables as UTF-8 text, the current directory as text, and the per-user data
 * folder under the XDG rules.
 */
#include "platform/environment.h"

#include "platform/utf8.h"

#include <cstdlib>
#include <system_error>

namespace quorvalent {
namespace {

std::optional<std::filesystem::path> absolute_dir_from(const char* name) {
    const auto value = environment_text(name);
    // Empty or relative values count as unset; for example HOME="home/u" yields nothing.
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

}  // namespace

std::optional<std::string> environment_text(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    std::string text(value);
    // A value that is not valid UTF-8 is reported as if it were unset.
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::string current_directory_text() {
    std::error_code error;
    const auto dir = std::filesystem::current_path(error);
    if (error) return {};
    // Undecodable bytes in the path are replaced rather than failing, unlike environment_text.
    return decode_utf8_lossy(dir.string());
}

// $XDG_DATA_HOME, else ~/.local/share (an XDG folder must be absolute).
std::optional<std::filesystem::path> local_app_data_dir() {
    // A relative or empty XDG_DATA_HOME falls through to HOME.
    if (auto data_home = absolute_dir_from("XDG_DATA_HOME")) return data_home;
    if (auto home = absolute_dir_from("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

}  // namespace quorvalent
