#pragma once

#include "lib/commands/records.h"
#include "platform/system_facts.h"

namespace quorvalent {

// The record for a snapshot of the machine, with the fixed texts for what
// could not be read. Sizes are whole GiB, rounded down.
SystemInfo system_info_from(const SystemFacts& facts);

// Takes a fresh snapshot; never fails.
SystemInfo get_system_info();

}  // namespace quorvalent
