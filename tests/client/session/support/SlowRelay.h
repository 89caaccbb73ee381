#pragma once

// A slow path to the reference host: a TCP relay, on a thread of its own inside a network
// namespace, that holds every connection it accepts for a while before it opens the host's side
// and passes bytes both ways. A connection its dialler closes while held is counted and never
// passed on. The kernel here has no delaying queue discipline; this stands in for one.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tovi::testing {

class SlowRelay {
public:
    // Listens on `host`:`port` (IPv4) in the namespace at `netns`; each connection is passed to
    // [::1]:`upstreamPort` there after `hold` seconds.
    SlowRelay(std::string netns, std::string host, int port, int upstreamPort, double hold)
        : netns_(std::move(netns)), host_(std::move(host)), port_(port), upstreamPort_(upstreamPort), hold_(hold),
          thread_([this] { run(); }) {}
    ~SlowRelay() {
        stop_ = true;
        thread_.join();
    }
    // -1 while starting, 1 listening, 0 failed.
    int state() const { return state_; }
    int accepted() const { return accepted_; }
    int passedOn() const { return passedOn_; }
    int closedWhileHeld() const { return closedWhileHeld_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Pipe {
        int near = -1, far = -1;
        Clock::time_point due;
        std::string held; // what the dialler sent while held
    };

    static bool writeAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    int openUpstream() const {
        const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(static_cast<std::uint16_t>(upstreamPort_));
        to.sin6_addr = in6addr_loopback;
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    int listen() const {
        const int ns = ::open(netns_.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) return -1;
        const bool entered = ::setns(ns, CLONE_NEWNET) == 0; // this thread only
        ::close(ns);
        if (!entered) return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(port_));
        ::inet_pton(AF_INET, host_.c_str(), &at.sin_addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 8) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        return fd;
    }
    static void close(Pipe& pipe) {
        if (pipe.near >= 0) ::close(pipe.near);
        if (pipe.far >= 0) ::close(pipe.far);
        pipe.near = pipe.far = -1;
    }
    // One side readable: false when the pipe is done.
    bool forward(Pipe& pipe, int from) {
        char buffer[65536];
        const auto n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (pipe.far < 0) ++closedWhileHeld_;
            return false;
        }
        if (pipe.far < 0) {
            pipe.held.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        return writeAll(from == pipe.near ? pipe.far : pipe.near, buffer, static_cast<std::size_t>(n));
    }
    void run() {
        const int listener = listen();
        state_ = listener >= 0 ? 1 : 0;
        if (listener < 0) return;
        std::vector<Pipe> pipes;
        while (!stop_) {
            std::vector<pollfd> polled{{listener, POLLIN, 0}};
            for (const auto& p : pipes) {
                polled.push_back({p.near, POLLIN, 0});
                if (p.far >= 0) polled.push_back({p.far, POLLIN, 0});
            }
            ::poll(polled.data(), polled.size(), 20);
            if (polled[0].revents & POLLIN) {
                const int near = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (near >= 0) {
                    ++accepted_;
                    pipes.push_back({near, -1, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                   std::chrono::duration<double>(hold_)), {}});
                }
            }
            std::size_t i = 1;
            for (auto& p : pipes) {
                if (i >= polled.size()) break; // accepted in this round: polled next round
                bool alive = true;
                if (polled[i++].revents & (POLLIN | POLLHUP | POLLERR)) alive = forward(p, p.near);
                if (p.far >= 0 && i < polled.size() && (polled[i++].revents & (POLLIN | POLLHUP | POLLERR)) && alive)
                    alive = forward(p, p.far);
                if (alive && p.far < 0 && Clock::now() >= p.due) {
                    p.far = openUpstream();
                    alive = p.far >= 0 && writeAll(p.far, p.held.data(), p.held.size());
                    if (alive) ++passedOn_;
                }
                if (!alive) close(p);
            }
            std::erase_if(pipes, [](const Pipe& p) { return p.near < 0; });
        }
        for (auto& p : pipes) close(p);
        ::close(listener);
    }

    std::string netns_, host_;
    int port_, upstreamPort_;
    double hold_;
    std::atomic<bool> stop_{false};
    std::atomic<int> state_{-1}, accepted_{0}, passedOn_{0}, closedWhileHeld_{0};
    std::thread thread_;
};

} // namespace tovi::testing
