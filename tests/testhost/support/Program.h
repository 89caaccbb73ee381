#pragma once

// A program run by a test with its standard output on a pipe, read line by line; killed if the
// test leaves it running or dies.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tovi::testing {

class Program {
public:
    // With `input`, the program reads its standard input from `say`.
    explicit Program(std::vector<std::string> arguments, std::string path = std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost",
                     bool input = false) {
        int pipes[2];
        if (::pipe2(pipes, O_CLOEXEC) != 0) return;
        int feed[2] = {-1, -1};
        if (input && ::pipe2(feed, O_CLOEXEC) != 0) return;
        arguments.insert(arguments.begin(), path);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Ends with the test, also when the test dies before it can stop the program.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(pipes[1], STDOUT_FILENO);
            if (input) ::dup2(feed[0], STDIN_FILENO);
            std::vector<char*> argv;
            for (auto& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipes[1]);
        out_ = pipes[0];
        if (input) {
            ::close(feed[0]);
            in_ = feed[1];
        }
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
    }

    // One line to the program's standard input (a program made with `input`).
    void say(const std::string& line) {
        const std::string text = line + "\n";
        if (in_ >= 0) [[maybe_unused]] const auto written = ::write(in_, text.data(), text.size());
    }

    // The first printed line matching `pattern` (waiting up to 10 s), with its groups.
    std::optional<std::smatch> await(const std::regex& pattern) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                lines_.push_back(buffer_.substr(0, end));
                buffer_.erase(0, end + 1);
            }
            while (next_ < lines_.size()) {
                std::smatch match;
                if (std::regex_search(lines_[next_++], match, pattern)) return match;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds(0)) return std::nullopt;
            pollfd readable{out_, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const auto n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Waits (up to `seconds`) for the program to end by itself, reading all it prints; its exit status.
    std::optional<int> finish(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            pollfd readable{out_, POLLIN, 0};
            if (::poll(&readable, 1, 10) > 0) {
                char chunk[4096];
                const auto n = ::read(out_, chunk, sizeof chunk);
                if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                char chunk[4096];
                for (ssize_t n; (n = ::read(out_, chunk, sizeof chunk)) > 0;) buffer_.append(chunk, static_cast<std::size_t>(n));
                for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                    lines_.push_back(buffer_.substr(0, end));
                    buffer_.erase(0, end + 1);
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        }
    }
    // The running program's process id (-1 once it ended).
    pid_t pid() const { return pid_; }
    // Every complete line read so far.
    const std::vector<std::string>& lines() const { return lines_; }

    // Sends a signal to the running program (SIGSTOP and SIGCONT stall and resume it).
    void signal(int number) {
        if (pid_ > 0) ::kill(pid_, number);
    }

    // Reads what the program printed so far without waiting, so that a program printing much
    // never blocks on a full pipe.
    void drain() {
        char chunk[4096];
        for (pollfd readable{out_, POLLIN, 0}; out_ >= 0 && ::poll(&readable, 1, 0) > 0;) {
            const auto n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
            lines_.push_back(buffer_.substr(0, end));
            buffer_.erase(0, end + 1);
        }
    }

    // Sends SIGTERM and waits (up to 10 s) for the exit status, reading what it prints meanwhile.
    std::optional<int> stop() {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            drain();
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

} // namespace tovi::testing
