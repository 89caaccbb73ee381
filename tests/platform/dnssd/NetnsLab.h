/*
 * Builds a small network of namespaces through a shell script and runs programs inside it over
 * pipes. Lab::up creates the network and fills in the names and subnet that the other methods use,
 * so it must succeed before they are called. Lab::inside turns a command into an argument list,
 * Child starts it, and waitFor reads its output. Declare the Lab before its children, so that they
 * are stopped before the destructor takes the network down.
 */
#pragma once

// Test support: namespaces with their own mDNS daemons (netns-lab.sh), and child programs run
// inside them whose output lines the test waits for. Every child is ended by its own id.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovi::lab {

class Child {
public:
    explicit Child(const std::vector<std::string>& argv) {
        int in[2], out[2];
        // O_CLOEXEC keeps children started later from inheriting these ends, which would hold the
        // pipes open after this object closes them. dup2 clears the flag on the child's copies at
        // 0 and 1.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // _exit rather than exit, so that a failed exec does not flush the test's copied
            // buffers or run its exit handlers.
            _exit(127);
        }
        close(in[0]);
        // While the parent kept its own copy of the write end, read would never report end of file
        // after the child exits.
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void writeLine(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const auto written = ::write(stdin_, text.data(), text.size());
    }

    // The next line holding `needle`, waiting at most `limit`; lines before it are skipped.
    std::optional<std::string> waitFor(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // One deadline covers the whole call, so a child that keeps printing other lines cannot
        // extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // Buffered lines are searched before the clock is checked. They are consumed as they
            // are read, so waits must follow the order of the output. After "results\nres"
            // arrives, "results" is examined and "res" stays until its line is complete.
            for (auto newline = buffer_.find('\n'); newline != std::string::npos; newline = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                lines.push_back(line);
                if (line.find(needle) != std::string::npos) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Also keeps a negative timeout from poll, which would take it as waiting forever.
            if (left.count() <= 0) return std::nullopt;
            pollfd fd{stdout_, POLLIN, 0};
            if (::poll(&fd, 1, int(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const auto got = ::read(stdout_, chunk, sizeof chunk);
            // End of file ends the wait at once, without using up the rest of the limit.
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, std::size_t(got));
        }
    }

    void stop() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        // The check matters because kill with -1 would signal every process the user may signal.
        // Resetting pid_ lets the destructor run after an explicit stop().
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Reaps the child and waits without a limit, so the program must end on SIGTERM.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (stdout_ >= 0) close(stdout_);
        stdout_ = -1;
    }

    // Every line waitFor has consumed, matching or skipped, in order of arrival.
    std::vector<std::string> lines;

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

// Two namespaces a and b joined by a veth pair, each with its own bus and avahi-daemon.
class Lab {
public:
    // `ipv6`: the daemons speak IPv6 too and the veth ends have link-local addresses; `links` 2:
    // a second veth pair joins a and b (secondVeth).
    bool up(std::string& reason, bool ipv6 = false, int links = 1) {
        // Process 1234567 gives tag 34567 and the namespaces tv34567a and tv34567b.
        const std::string tag = std::to_string(getpid() % 100000);
        a = "tv" + tag + "a";
        b = "tv" + tag + "b";
        dir = std::filesystem::temp_directory_path() / ("tovi-lab-" + tag);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string command = std::string(ipv6 ? "TOVI_LAB_IPV6=1 " : "") + (links == 2 ? "TOVI_LAB_LINKS=2 " : "") + "bash " + TOVI_NETNS_LAB + " up " + dir.string() + " " + a + " " + b +
                                    " 2>" + (dir / "lab.err").string();
        const int status = std::system(command.c_str());
        // Set before the status is checked, so that a setup that failed halfway is still taken
        // down.
        made = true;
        if (WEXITSTATUS(status) != 0) {
            reason = "network namespaces unavailable: " + readFile(dir / "lab.err");
            return false;
        }
        subnet = readFile(dir / "subnet");
        while (!subnet.empty() && (subnet.back() == '\n' || subnet.back() == ' ')) subnet.pop_back();
        return true;
    }
    ~Lab() {
        if (!made) return;
        const std::string command = std::string("bash ") + TOVI_NETNS_LAB + " down " + dir.string();
        [[maybe_unused]] const int status = std::system(command.c_str());
        std::filesystem::remove_all(dir);
    }

    // argv run inside namespace `ns`, on that namespace's bus, with extra environment entries.
    std::vector<std::string> inside(const std::string& ns, std::vector<std::string> argv,
                                    std::vector<std::string> env = {}) const {
        // The env command takes NAME=VALUE words up to the program name, so the extra entries must
        // come before argv. Both ip and env replace themselves with the next program, so the
        // process id Child signals is that of the program itself.
        std::vector<std::string> out{"ip", "netns", "exec", ns, "env",
                                     "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (dir / ns / "system_bus_socket").string()};
        out.insert(out.end(), env.begin(), env.end());
        out.insert(out.end(), argv.begin(), argv.end());
        return out;
    }
    // The last six characters of the namespace name, so tv34567a gives v34567a and, for the second
    // link, w34567a.
    std::string veth(const std::string& ns) const { return "v" + ns.substr(ns.size() - 6); }
    std::string secondVeth(const std::string& ns) const { return "w" + ns.substr(ns.size() - 6); }
    std::string addressOf(const std::string& ns) const { return subnet + (ns == a ? ".1" : ".2"); }

    std::string a, b, subnet;
    std::filesystem::path dir;

private:
    static std::string readFile(const std::filesystem::path& path) {
        std::string out;
        if (FILE* file = std::fopen(path.c_str(), "r")) {
            char chunk[512];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.append(chunk, got);
            std::fclose(file);
        }
        return out;
    }
    bool made = false;
};

} // namespace tovi::lab
