#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace quorvalent {

// <local app data>/quorvalent/agents, or ./quorvalent/agents (relative to the
// current directory) when the local app-data folder is not known.
std::filesystem::path agents_folder();

// True when the folder can be listed and yields a first entry (or an error
// while reading one); false when it is missing, no folder, unreadable or empty.
bool dir_has_entries(const std::filesystem::path& path);

// An operation's error as the system words it: "<message> (os error <code>)".
std::string os_error_text(const std::error_code& error);

}  // namespace quorvalent
