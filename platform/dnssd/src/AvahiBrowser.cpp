// Bonjour browsing on the Avahi client library. Avahi's callbacks run on its threaded poll; all
// state of this file is touched only there (or before the poll starts and after it stops).
#include "tovi/dnssd/BonjourBrowser.h"

#include "AvahiTXT.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <tuple>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <net/if.h>

namespace tovi::dnssd {

// The first entry whose key matches decides: if it has no value the answer is nullopt, even when a
// later entry with the same key has one.
std::optional<std::string> BrowseResult::txtValue(std::string_view key) const {
    if (!txt) return std::nullopt;
    for (const auto& entry : *txt) {
        if (entry.key.size() != key.size()) continue;
        if (!std::equal(key.begin(), key.end(), entry.key.begin(),
                        [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); })) {
            continue;
        }
        return entry.value;
    }
    return std::nullopt;
}

bool BrowseResult::operator==(const BrowseResult& other) const {
    const auto entries = [](const std::optional<std::vector<HomeDoorTXT::TXTEntry>>& list) {
        std::vector<std::pair<std::string, std::optional<std::string>>> out;
        if (list) {
            for (const auto& entry : *list) out.emplace_back(entry.key, entry.value);
        }
        return out;
    };
    // Presence of txt is compared on its own, because a missing record and an empty one both
    // flatten to an empty list. The order of interfaces, linkLocal and TXT entries counts too.
    return name == other.name && type == other.type && domain == other.domain && endpoint == other.endpoint &&
           linkLocal == other.linkLocal &&
           interfaces == other.interfaces && txt.has_value() == other.txt.has_value() && entries(txt) == entries(other.txt);
}

namespace {

// What a posted task needs, kept apart from the browser so that a task can outlive it. Tasks hold
// it weakly and do nothing once it is gone. The mutex is needed because handlers are set on the
// caller's thread, read on Avahi's and read again on the queue.
struct Sink {
    std::mutex mutex;
    Scheduler* queue = nullptr;
    BonjourBrowser::ResultsHandler results;
    BonjourBrowser::StateHandler state;
};

class AvahiBrowser final : public BonjourBrowser {
public:
    explicit AvahiBrowser(std::string type) : type_(std::move(type)) {}
    ~AvahiBrowser() override { cancel(); }

    void setResultsHandler(ResultsHandler handler) override {
        std::lock_guard lock(sink_->mutex);
        sink_->results = std::move(handler);
    }
    void setStateHandler(StateHandler handler) override {
        std::lock_guard lock(sink_->mutex);
        sink_->state = std::move(handler);
    }

    // Works once: after a start, even a failed one, or after cancel(), another call does nothing.
    // Handlers should be set before it, since a report made while none is set is dropped and not
    // repeated.
    void start(Scheduler& queue) override {
        if (started_ || cancelled_) return;
        started_ = true;
        {
            std::lock_guard lock(sink_->mutex);
            sink_->queue = &queue;
        }
        poll_ = avahi_threaded_poll_new();
        if (!poll_) return report(State::failed, AVAHI_ERR_NO_MEMORY);
        int error = 0;
        // This may call clientChanged() before it returns, while client_ is still null. That is
        // why the callbacks take the client from their arguments and not from the member.
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), &AvahiBrowser::clientChanged,
                                   this, &error);
        if (!client_) return report(State::failed, error);
        if (avahi_threaded_poll_start(poll_) < 0) report(State::failed, AVAHI_ERR_FAILURE);
    }

    // Clears the handlers first, so tasks already waiting on the queue find nothing to call. Then
    // it stops the poll thread, after which entries_ and the Avahi objects can be touched from
    // here. It must not run on the poll thread, which cannot stop itself.
    void cancel() override {
        if (cancelled_) return;
        cancelled_ = true;
        {
            std::lock_guard lock(sink_->mutex);
            sink_->results = nullptr;
            sink_->state = nullptr;
        }
        if (poll_) avahi_threaded_poll_stop(poll_);
        // Freed from the inside out: resolvers and browser belong to the client, and the client
        // uses the poll. Freeing the client first would take its resolvers and browser with it and
        // leave these pointers dangling.
        for (auto& [key, entry] : entries_) {
            if (entry.resolver) avahi_service_resolver_free(entry.resolver);
        }
        entries_.clear();
        if (browser_) avahi_service_browser_free(browser_);
        if (client_) avahi_client_free(client_);
        if (poll_) avahi_threaded_poll_free(poll_);
        browser_ = nullptr;
        client_ = nullptr;
        poll_ = nullptr;
    }

private:
    using Key = std::tuple<std::string, std::string, std::string, AvahiIfIndex, AvahiProtocol>; // name, type, domain
    // One sighting of a service on one interface over one protocol, so the same service often has
    // several. publish() folds them together.
    struct Entry {
        AvahiServiceResolver* resolver = nullptr;
        // Both stamps come from counter_, which is raised before use, so the first is 1 and 0
        // stays free to mean unresolved.
        std::uint64_t seen = 0;
        std::uint64_t resolvedAt = 0; // 0: not resolved yet
        bool ipv4 = false;
        net::Endpoint endpoint;
        std::optional<std::vector<HomeDoorTXT::TXTEntry>> txt;
    };

    // Posts the state to the queue. The handler is looked up again when the task runs, so a
    // handler cleared or replaced in the meantime is respected, and it is called without the lock
    // so that it may call setters or cancel().
    void report(State state, std::optional<int> error = std::nullopt) {
        std::lock_guard lock(sink_->mutex);
        if (!sink_->state || !sink_->queue) return;
        std::weak_ptr<Sink> weak = sink_;
        sink_->queue->post([weak, state, error] {
            auto sink = weak.lock();
            if (!sink) return;
            StateHandler handler;
            {
                std::lock_guard lock(sink->mutex);
                handler = sink->state;
            }
            if (handler) handler(state, error);
        });
    }

    // Folds the resolved entries into one result per name, type and domain, and posts the whole
    // list. Say a service was seen over IPv6 on eth0 with stamp 2 and over IPv4 on eth0 with stamp
    // 3: it becomes one result with the IPv4 endpoint, eth0 listed once, and 2 as its place in the
    // order.
    void publish() {
        std::vector<BrowseResult> results;
        std::vector<std::pair<std::uint64_t, std::size_t>> order; // first seen → index
        // Runs parallel to results, as do order, newest and seenOn: index i means the same service
        // in each. The pointers stay good because entries_ does not change during this call.
        std::vector<const Entry*> chosen;
        std::vector<std::uint64_t> newest;
        std::map<std::tuple<std::string, std::string, std::string>, std::size_t> index;
        std::vector<std::vector<std::pair<std::uint64_t, AvahiIfIndex>>> seenOn;
        for (const auto& [key, entry] : entries_) {
            if (!entry.resolvedAt) continue;
            const auto service = std::make_tuple(std::get<0>(key), std::get<1>(key), std::get<2>(key));
            auto found = index.find(service);
            if (found == index.end()) {
                found = index.emplace(service, results.size()).first;
                results.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), {}, {}, {}});
                chosen.push_back(&entry);
                newest.push_back(entry.resolvedAt);
                seenOn.emplace_back();
                order.emplace_back(entry.seen, found->second);
            }
            const std::size_t i = found->second;
            order[i].first = std::min(order[i].first, entry.seen);
            const Entry* best = chosen[i];
            // IPv4 beats IPv6; within one family the entry seen first wins, so the endpoint does
            // not jump when another interface joins later.
            if ((entry.ipv4 && !best->ipv4) || (entry.ipv4 == best->ipv4 && entry.seen < best->seen)) chosen[i] = &entry;
            auto& linkLocal = results[i].linkLocal;
            // A "%" is present only when resolved() could name the interface; a link-local address
            // without one cannot be dialled and is left out.
            if (!entry.ipv4 && entry.endpoint.host.find('%') != std::string::npos &&
                std::find(linkLocal.begin(), linkLocal.end(), entry.endpoint) == linkLocal.end())
                linkLocal.push_back(entry.endpoint);
            // The newest answer supplies the TXT record, even if the endpoint comes from another
            // entry: with stamps 5 and 9, the record of 9 is used. Equality lets in the entry that
            // opened the result, whose own stamp is already in newest.
            if (entry.resolvedAt >= newest[i]) {
                newest[i] = entry.resolvedAt;
                results[i].txt = entry.txt;
            }
            seenOn[i].emplace_back(entry.seen, std::get<3>(key));
        }
        for (std::size_t i = 0; i < results.size(); ++i) {
            results[i].endpoint = chosen[i]->endpoint;
            std::sort(seenOn[i].begin(), seenOn[i].end());
            for (const auto& [seen, interface] : seenOn[i]) {
                char name[IF_NAMESIZE] = {};
                // An interface that has gone since has no name any more and is skipped; the
                // service itself stays in the list.
                if (!if_indextoname(unsigned(interface), name)) continue;
                auto info = net::describeInterface(name);
                // IPv4 and IPv6 sightings on one interface are separate entries, so its name can
                // turn up twice.
                if (std::none_of(results[i].interfaces.begin(), results[i].interfaces.end(),
                                 [&](const net::InterfaceInfo& known) { return known.name == info.name; })) {
                    results[i].interfaces.push_back(std::move(info));
                }
            }
        }
        // The map yields services by name, so the order of discovery is restored here. This has to
        // wait until the loops are done, because they rely on order[i] belonging to results[i].
        std::sort(order.begin(), order.end());
        std::vector<BrowseResult> sorted;
        for (const auto& [seen, i] : order) sorted.push_back(std::move(results[i]));

        std::lock_guard lock(sink_->mutex);
        if (!sink_->results || !sink_->queue) return;
        std::weak_ptr<Sink> weak = sink_;
        sink_->queue->post([weak, sorted = std::move(sorted)] {
            auto sink = weak.lock();
            if (!sink) return;
            ResultsHandler handler;
            {
                std::lock_guard lock(sink->mutex);
                handler = sink->results;
            }
            if (handler) handler(sorted);
        });
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* context) {
        auto* self = static_cast<AvahiBrowser*>(context);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            // The running state can come again, for instance after the daemon changes its host
            // name; the first browser is kept.
            if (self->browser_) return;
            self->browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, self->type_.c_str(),
                                                       nullptr, AvahiLookupFlags(0), &AvahiBrowser::browsed, self);
            if (!self->browser_) return self->report(State::failed, avahi_client_errno(client));
            return self->report(State::ready);
        case AVAHI_CLIENT_FAILURE: return self->report(State::failed, avahi_client_errno(client));
        case AVAHI_CLIENT_CONNECTING: return self->report(State::waiting, AVAHI_ERR_NO_DAEMON);
        default: return;
        }
    }

    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<AvahiBrowser*>(context);
        if (event == AVAHI_BROWSER_FAILURE) {
            return self->report(State::failed, avahi_client_errno(avahi_service_browser_get_client(browser)));
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
        const Key key{name ? name : "", type ? type : "", domain ? domain : "", interface, protocol};
        // Drops only this interface and protocol. The service leaves the published list once its
        // last resolved entry is gone.
        if (event == AVAHI_BROWSER_REMOVE) {
            const auto found = self->entries_.find(key);
            if (found == self->entries_.end()) return;
            if (found->second.resolver) avahi_service_resolver_free(found->second.resolver);
            self->entries_.erase(found);
            return self->publish();
        }
        if (self->entries_.contains(key)) return;
        Entry& entry = self->entries_[key];
        // Nothing is published yet: the entry has no address until resolved() fills it in.
        entry.seen = ++self->counter_;
        entry.resolver = avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name,
                                                    type, domain, AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                                                    &AvahiBrowser::resolved, self);
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                         const char*, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                         AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<AvahiBrowser*>(context);
        const Key key{name ? name : "", type ? type : "", domain ? domain : "", interface, protocol};
        const auto found = self->entries_.find(key);
        // An answer counts only while the entry still holds this very resolver, so one meant for a
        // removed entry cannot fill its successor.
        if (found == self->entries_.end() || found->second.resolver != resolver) return;
        Entry& entry = found->second;
        if (event != AVAHI_RESOLVER_FOUND || !address) {
            // A resolver that failed reports nothing more; a service it had resolved stays listed.
            avahi_service_resolver_free(resolver);
            entry.resolver = nullptr;
            return;
        }
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        std::string host = text;
        // Taken from the address and not from protocol, because the resolver was asked for either
        // family and may answer with the other one.
        entry.ipv4 = address->proto == AVAHI_PROTO_INET;
        // A link-local address means nothing without its link, so fe80::1 seen on eth0 becomes
        // fe80::1%eth0.
        if (!entry.ipv4 && host.rfind("fe80:", 0) == 0) {
            char interfaceName[IF_NAMESIZE] = {};
            if (if_indextoname(unsigned(interface), interfaceName)) host += std::string("%") + interfaceName;
        }
        entry.endpoint = {host, port};
        entry.txt = txtEntries(txt);
        // The resolver stays alive and calls again when the service changes, so each answer gets a
        // new stamp and a new publication.
        entry.resolvedAt = ++self->counter_;
        self->publish();
    }

    std::string type_;
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    std::map<Key, Entry> entries_;
    std::uint64_t counter_ = 0;
    bool started_ = false;
    bool cancelled_ = false;
};

} // namespace

std::unique_ptr<BonjourBrowser> makeAvahiBrowser(std::string type) { return std::make_unique<AvahiBrowser>(std::move(type)); }

} // namespace tovi::dnssd
