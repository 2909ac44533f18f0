/*
 * Runs a program to completion and collects its output. Strings holding NUL are rejected, bare
 * names are resolved on the search path, and the program is started with posix_spawn. Its stdin is
 * /dev/null and its stdout and stderr go to pipes. Both pipes are read together, each up to
 * output_stream_cap, and then the exit status is waited for. Any failure before the start is
 * reported in start_error, and started stays false.
 */
#include "platform/process.h"

#include "platform/program_search.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace quorvalent {
namespace {

// For example, code 2 gives "No such file or directory (os error 2)".
std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// argv, envp and paths are passed as C strings, which would silently cut at a NUL.
bool holds_nul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// Closes the descriptors it holds when it goes out of scope.
struct Fds {
    // A value of -1 marks a slot as not open.
    std::array<int, 5> fds{-1, -1, -1, -1, -1};
    ~Fds() {
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
    // Resetting the slot to -1 stops the destructor from closing the descriptor a second time.
    void close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The host's environment with the run's variables set.
std::vector<std::string> child_environment(const ProgramRun& run) {
    std::map<std::string, std::string> vars;
    std::vector<std::string> order;
    // Host variables keep their order. For duplicate names the first entry wins, and an entry
    // without '=' uses its whole text as the name.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto eq = text.find('=');
        const std::string name = text.substr(0, eq);
        if (vars.emplace(name, text).second) order.push_back(name);
    }
    for (const auto& [name, value] : run.env) {
        // A run variable that replaces a host one keeps the host's position, while new names go at
        // the end. For example, a run that sets PATH replaces the host's PATH where it stood.
        if (vars.find(name) == vars.end()) order.push_back(name);
        vars[name] = name + "=" + value;
    }
    std::vector<std::string> result;
    result.reserve(order.size());
    for (const auto& name : order) result.push_back(vars[name]);
    return result;
}

// Appends what `fd` has to `buffer` up to the cap; returns false at end of stream.
bool read_some(int fd, std::string& buffer, bool& truncated) {
    char chunk[65536];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // EINTR and EAGAIN keep the stream open. Any other read error ends it as if the end of the
    // stream had been reached.
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    // Once the cap is reached the data is still read but dropped, so the child never blocks on a
    // full pipe. For example, with a cap of 100, a buffer of 90 and 30 bytes read, 10 are kept and
    // truncated is set.
    const std::size_t room = output_stream_cap - std::min(buffer.size(), output_stream_cap);
    const std::size_t keep = std::min(room, static_cast<std::size_t>(got));
    buffer.append(chunk, keep);
    if (keep < static_cast<std::size_t>(got)) truncated = true;
    return true;
}

// Reads both streams side by side until both have ended, so a program that
// fills one pipe while we wait on the other cannot stall.
void drain(int out_fd, int err_fd, ProgramOutcome& outcome) {
    bool out_truncated = false, err_truncated = false;
    pollfd polls[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    while (polls[0].fd >= 0 || polls[1].fd >= 0) {
        // A poll failure other than EINTR stops reading both streams at once.
        if (::poll(polls, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // revents also carries POLLHUP. The read then returns 0 and the stream is marked
            // ended.
            if (polls[i].fd < 0 || polls[i].revents == 0) continue;
            std::string& buffer = i == 0 ? outcome.stdout_bytes : outcome.stderr_bytes;
            bool& truncated = i == 0 ? out_truncated : err_truncated;
            // poll ignores an entry whose descriptor is negative.
            if (!read_some(polls[i].fd, buffer, truncated)) polls[i].fd = -1;
        }
    }
    if (out_truncated) outcome.stdout_bytes += output_truncated_marker;
    if (err_truncated) outcome.stderr_bytes += output_truncated_marker;
}

int wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by a signal is reported as 128 plus the signal number, the way shells do, so SIGKILL
    // gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    // -1 when waitpid fails or the status is neither an exit nor a signal.
    return -1;
}

}  // namespace

ProgramOutcome run_program(const ProgramRun& run) {
    ProgramOutcome outcome;
    if (holds_nul(run.program) || holds_nul(run.working_dir)) {
        outcome.start_error = "a program path or working folder holds a NUL character";
        return outcome;
    }
    for (const auto& arg : run.args) {
        if (holds_nul(arg)) {
            outcome.start_error = "an argument holds a NUL character";
            return outcome;
        }
    }
    for (const auto& [name, value] : run.env) {
        if (holds_nul(name) || holds_nul(value)) {
            outcome.start_error = "an environment variable holds a NUL character";
            return outcome;
        }
    }

    std::string path = run.program;
    // A name without '/' is resolved here, so posix_spawn, which does not search, gets a full
    // path.
    if (path.find('/') == std::string::npos) {
        const auto found = find_program(path);
        if (!found) {
            outcome.start_error = "program not found";
            return outcome;
        }
        path = *found;
    }

    // 0: stdin (/dev/null), 1/2: stdout pipe, 3/4: stderr pipe.
    Fds fds;
    // O_CLOEXEC keeps these descriptors out of the child; only the dup2 copies on 0, 1 and 2
    // survive the exec. pipe2 fills slots 1/2 and 3/4 as read end and write end.
    fds.fds[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fds.fds[0] < 0 || ::pipe2(&fds.fds[1], O_CLOEXEC) != 0 || ::pipe2(&fds.fds[3], O_CLOEXEC) != 0) {
        outcome.start_error = os_error_text(errno);
        return outcome;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds.fds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds.fds[2], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds.fds[4], STDERR_FILENO);
    if (!run.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.working_dir.c_str());

    // The child starts with default signal handling and nothing blocked,
    // whatever the host has set up for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // envp points into env_texts, so env_texts must live until posix_spawn returns.
    const std::vector<std::string> env_texts = child_environment(run);
    std::vector<char*> envp;
    for (const auto& text : env_texts) envp.push_back(const_cast<char*>(text.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns its error code directly rather than setting errno.
    const int spawn_error = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawn_error != 0) {
        outcome.start_error = os_error_text(spawn_error);
        return outcome;
    }

    // Only the child keeps the write ends, so the pipes end when it does.
    fds.close(fds.fds[0]);
    fds.close(fds.fds[2]);
    fds.close(fds.fds[4]);
    outcome.started = true;
    // Draining before waiting lets a child that writes a lot finish instead of blocking on a full
    // pipe.
    drain(fds.fds[1], fds.fds[3], outcome);
    outcome.exit_code = wait_for_exit(pid);
    return outcome;
}

}  // namespace quorvalent
