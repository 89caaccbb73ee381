/*
 * Watches for changes in links and addresses and reports the resulting path on a scheduler.
 * Netlink messages serve only as a signal: their contents are ignored and a fresh snapshot is
 * taken, compared with the last one and posted if it differs. A background thread does the
 * waiting, and an eventfd wakes it for cancellation.
 */
#include "tovi/net/PathMonitor.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovi::net {

// Lists each interface once if it is up, is not loopback and holds an address, so eth0 with two
// addresses gives two address entries but one interface. Down and loopback addresses stay in the
// address list without making the path satisfied.
Path currentPath() {
    Path path;
    path.addresses = addressSnapshot();
    for (const auto& address : path.addresses) {
        if (!address.up || address.loopback) continue;
        bool known = false;
        for (const auto& interface : path.interfaces) known = known || interface.name == address.interface;
        if (!known) path.interfaces.push_back(describeInterface(address.interface));
    }
    path.satisfied = !path.interfaces.empty();
    return path;
}

namespace {

class NetlinkPathMonitor final : public PathMonitor {
public:
    ~NetlinkPathMonitor() override { cancel(); }

    // Works once: a call while running or after cancel() does nothing. The scheduler is kept as a
    // plain pointer and must stay alive until cancel() returns.
    void start(Scheduler& queue, Handler handler) override {
        if (thread_.joinable() || cancelled_) return;
        sink_ = std::make_shared<Sink>();
        sink_->queue = &queue;
        sink_->handler = std::move(handler);
        socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(socket_);
            socket_ = -1; // no notifications: the first snapshot still arrives
        }
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Taken after subscribing, so a change that follows the snapshot is still waiting on the
        // socket when the thread starts.
        deliver(currentPath());
        thread_ = std::thread([this] { run(); });
    }

    // Clears the handler first, so a posted task that has not yet copied it does nothing. The
    // descriptors are closed only after the join, since the thread polls them until then.
    void cancel() override {
        if (cancelled_.exchange(true)) return;
        if (sink_) {
            std::lock_guard lock(sink_->mutex);
            sink_->handler = nullptr;
        }
        if (wake_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        }
        if (thread_.joinable()) thread_.join();
        if (socket_ >= 0) ::close(socket_);
        if (wake_ >= 0) ::close(wake_);
        socket_ = wake_ = -1;
    }

private:
    // Kept apart from the monitor so that a task still queued when the monitor is destroyed finds
    // an expired weak pointer instead of a dead object.
    struct Sink {
        std::mutex mutex;
        Scheduler* queue = nullptr;
        Handler handler;
    };

    void deliver(Path path) {
        // These two fields need no lock: start() uses them before the thread exists, and
        // afterwards only the thread does.
        if (delivered_ && path == last_) return;
        delivered_ = true;
        last_ = path;
        std::weak_ptr<Sink> weak = sink_;
        std::lock_guard lock(sink_->mutex);
        if (!sink_->handler) return;
        sink_->queue->post([weak, path = std::move(path)] {
            auto sink = weak.lock();
            if (!sink) return;
            Handler handler;
            {
                std::lock_guard lock(sink->mutex);
                handler = sink->handler;
            }
            if (handler) handler(path);
        });
    }

    void run() {
        char buffer[16384];
        while (!cancelled_) {
            pollfd fds[2] = {{wake_, POLLIN, 0}, {socket_, POLLIN, 0}};
            // Waits without a timeout. With no netlink socket only the wake descriptor is polled,
            // so the thread just waits for cancellation.
            const int count = ::poll(fds, socket_ >= 0 ? 2 : 1, -1);
            if (count < 0 && errno != EINTR) return;
            if (cancelled_ || (fds[0].revents & POLLIN)) return;
            if (socket_ < 0 || !(fds[1].revents & (POLLIN | POLLERR))) continue;
            // Drain every pending notification (ENOBUFS means some were lost: the snapshot covers them).
            while (::recv(socket_, buffer, sizeof buffer, 0) > 0 || errno == ENOBUFS) {
            }
            // A burst of messages ends in one snapshot, and deliver() drops it if nothing differs.
            deliver(currentPath());
        }
    }

    std::shared_ptr<Sink> sink_;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    int socket_ = -1;
    int wake_ = -1;
    Path last_;
    bool delivered_ = false;
};

} // namespace

std::unique_ptr<PathMonitor> makeNetlinkPathMonitor() { return std::make_unique<NetlinkPathMonitor>(); }

} // namespace tovi::net
