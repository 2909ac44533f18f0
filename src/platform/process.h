#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quorvalent {

// One start of an outside program.
struct ProgramRun {
    // A full path, or a bare name looked up by the platform's program search.
    std::string program;
    std::vector<std::string> args;
    // Empty: the host's own current directory.
    std::string working_dir;
    // Variables set (or replaced) for the program; the rest of the host's
    // environment is passed on unchanged.
    std::vector<std::pair<std::string, std::string>> env;
};

// How a run ended. `started` false: the program could not be started and
// `start_error` says why; the output fields are then empty.
struct ProgramOutcome {
    bool started = false;
    std::string start_error;
    std::string stdout_bytes;
    std::string stderr_bytes;
    int exit_code = 0;
};

// At most this many bytes of each output stream are kept; the rest is read
// and dropped, and `output_truncated_marker` is appended.
inline constexpr std::size_t output_stream_cap = 16 * 1024 * 1024;
inline constexpr const char* output_truncated_marker = "\n[output truncated: more than 16 MiB]\n";

// Starts the program with an empty standard input, reads both output streams
// and waits for its end (no time limit). Never throws. A program ended by a
// signal reports 128 + the signal's number.
ProgramOutcome run_program(const ProgramRun& run);

}  // namespace quorvalent
