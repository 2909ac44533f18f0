#pragma once

#include "lib/commands/records.h"

#include <string>

namespace quorvalent {

// A package id that may be handed to winget: a letter or digit, then letters,
// digits and . _ + -.
bool is_valid_package_id(const std::string& package_id);

// Installs the package with winget and reports its outcome; an output that
// says the package is already there counts as success.
InstallResult winget_install(const std::string& package_id);

}  // namespace quorvalent
