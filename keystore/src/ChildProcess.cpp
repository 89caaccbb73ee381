/*
 * Runs a helper program with empty input and collects its two output streams until both close or
 * the time limit passes. The pipes are opened first, then the child is spawned, a poll loop fills
 * the result, and the child is reaped. A failed start returns before `started` is set.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace tovi::keystore {
namespace {

constexpr std::size_t outputLimit = 64 * 1024;

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        // O_CLOEXEC keeps the original descriptors out of the child; the copies made by dup2 on
        // its standard streams lack the flag and survive.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    ~Pipe() {
        if (read >= 0) close(read);
        if (write >= 0) close(write);
    }
};

void closeWrite(Pipe& pipe) {
    close(pipe.write);
    pipe.write = -1;
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    ChildResult result;
    if (argv.empty()) return result;
    Pipe out, err;
    if (!out.open() || !err.open()) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A read end reports end of file only when every write end is closed, so keeping these open
    // would hold the loop until the deadline.
    closeWrite(out);
    closeWrite(err);
    if (spawned != 0) return result;
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                // Bytes past the limit are read but dropped, so a talkative child does not block
                // on a full pipe. With 65000 bytes held, 536 more fit.
                const auto room = outputLimit - std::min(outputLimit, sinks[i]->size());
                sinks[i]->append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(count)));
            } else if (count == 0 || errno != EINTR) {
                // poll() ignores negative descriptors; the Pipe still owns the real one and closes
                // it.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (result.timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal or by the limit leaves exitCode at its initial value.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace tovi::keystore
