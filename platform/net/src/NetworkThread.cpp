#include "tovi/net/NetworkThread.h"

#include <csignal>
#include <mutex>

#include <openssl/ssl.h>
#include <pthread.h>

#include "NetworkThreadInner.h"

namespace tovi::net {

NetworkThread::NetworkThread(std::string name) {
    // The TLS library must be set up before us, so that it is torn down after us at exit.
    OPENSSL_init_ssl(0, nullptr);
    inner_ = std::make_shared<Inner>();
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    inner_->thread = std::thread([inner = inner_.get(), name = std::move(name)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        inner->io.run();
    });
}

NetworkThread::~NetworkThread() {
    inner_->work.reset();
    inner_->io.stop();
    if (inner_->thread.joinable()) inner_->thread.join();
    // Work still queued is destroyed with the context, here, while the TLS library is alive.
    std::lock_guard lock(inner_->mutex);
    inner_->stopped = true;
}

std::shared_ptr<NetworkThread> NetworkThread::shared() {
    // Stopped at exit, before the TLS library's own teardown (see the constructor).
    static const auto thread = std::make_shared<NetworkThread>("tovi.net");
    return thread;
}

} // namespace tovi::net
