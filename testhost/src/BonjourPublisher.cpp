/*
 * Announces the test host over DNS-SD through the Avahi daemon, with its port and two TXT entries.
 * `start` turns the wanted addresses into interface and family pairs, creates the client and,
 * last, starts the poll thread. From then on Avahi's callbacks drive the work: a running client
 * publishes, a name collision picks another name and publishes again, and a client that is
 * registering withdraws its entries until it runs. The callbacks hold a raw pointer to the State,
 * so destruction stops the thread before it frees anything.
 */
#include "testhost/BonjourPublisher.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include "tovi/host/pairing/HomeDoorValue.h"
#include "tovi/pairing/HomeDoorTXT.h"
#include "tovi/pairing/RecognitionTag.h"

namespace tovi::testhost {

constexpr const char* serviceType = "_velnortovi._tcp";

namespace {

struct Entry {
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
    AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;
    std::uint16_t port = 0;
};

// The interface that carries `address` (any interface for a wildcard address); nothing when no
// interface has it.
std::optional<Entry> entryFor(const BonjourPublisher::Where& where) {
    in6_addr v6{};
    in_addr v4{};
    const bool isV4 = inet_pton(AF_INET, where.address.c_str(), &v4) == 1;
    // inet_pton reads numeric addresses only, so a host name such as "localhost" ends here with
    // nothing.
    if (!isV4 && inet_pton(AF_INET6, where.address.c_str(), &v6) != 1) return std::nullopt;
    Entry entry{AVAHI_IF_UNSPEC, isV4 ? AVAHI_PROTO_INET : AVAHI_PROTO_INET6, where.port};
    if (isV4 ? v4.s_addr == INADDR_ANY : IN6_IS_ADDR_UNSPECIFIED(&v6)) return entry;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<Entry> found;
    for (auto* i = list; i && !found; i = i->ifa_next) {
        // getifaddrs also lists interfaces without an address, with a null ifa_addr; reading the
        // family of one would crash.
        if (!i->ifa_addr) continue;
        const bool same =
            isV4 ? i->ifa_addr->sa_family == AF_INET &&
                       reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == v4.s_addr
                 : i->ifa_addr->sa_family == AF_INET6 &&
                       std::memcmp(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, &v6, sizeof v6) == 0;
        if (!same) continue;
        entry.interface = static_cast<AvahiIfIndex>(if_nametoindex(i->ifa_name));
        // if_nametoindex gives 0 when the interface has gone since the list was taken; the search
        // then goes on.
        if (entry.interface > 0) found = entry;
    }
    freeifaddrs(list);
    return found;
}

} // namespace

// Lives on the Avahi poll thread once started; the callbacks touch it only there.
struct BonjourPublisher::State {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::string name;
    std::vector<Entry> entries; // one per interface and family
    std::string tagEntry;
    std::string doorEntry;
    Say say;

    void print(const std::string& line) const {
        if (say) say(line);
    }

    void publish(AvahiClient* c) {
        // The group is made once and kept, since the client can come back to the running state. It
        // is made from `c` and not from `client`, because the first callback can come from inside
        // avahi_client_new, before that field is set.
        if (!group) group = avahi_entry_group_new(c, &State::groupChanged, this);
        if (!group) return print("Bonjour: " + std::string(avahi_strerror(avahi_client_errno(c))));
        // Empties the group of an earlier publication, or of the entries added before a collision
        // broke off the loop, so that none is added twice.
        avahi_entry_group_reset(group);
        for (const auto& entry : entries) {
            const int status = avahi_entry_group_add_service(group, entry.interface, entry.protocol,
                                                             AvahiPublishFlags(0), name.c_str(), serviceType, nullptr,
                                                             nullptr, entry.port, tagEntry.c_str(), doorEntry.c_str(),
                                                             nullptr);
            // A name already taken in the local daemon shows here at once; one taken elsewhere on
            // the network is reported later, through `groupChanged`.
            if (status == AVAHI_ERR_COLLISION) return rename(c);
            if (status < 0) return print("Bonjour: cannot publish: " + std::string(avahi_strerror(status)));
        }
        if (const int status = avahi_entry_group_commit(group); status < 0) {
            print("Bonjour: cannot publish: " + std::string(avahi_strerror(status)));
        }
    }

    // Avahi derives the next name from the current one, for example "Desk", then "Desk #2", then
    // "Desk #3". The text comes from Avahi's allocator, so it is copied into `name` and given back
    // with avahi_free before publishing starts over.
    void rename(AvahiClient* c) {
        char* other = avahi_alternative_service_name(name.c_str());
        name = other;
        avahi_free(other);
        publish(c);
    }

    static void groupChanged(AvahiEntryGroup* g, AvahiEntryGroupState state, void* context) {
        auto* self = static_cast<State*>(context);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
            self->print("Bonjour: published \"" + self->name + "\" as " + serviceType);
        } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            self->rename(avahi_entry_group_get_client(g));
        }
    }

    static void clientChanged(AvahiClient* c, AvahiClientState state, void* context) {
        auto* self = static_cast<State*>(context);
        if (state == AVAHI_CLIENT_S_RUNNING) {
            self->publish(c);
        } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            // The machine's own host name is not settled in these states, and the services point
            // to it. The next running state publishes them again.
            if (self->group) avahi_entry_group_reset(self->group);
        }
    }
};

std::unique_ptr<BonjourPublisher> BonjourPublisher::start(const std::string& name, const std::vector<Where>& where,
                                                          const Bytes& recognitionKey, bool requirePairing, Say say) {
    auto state = std::make_unique<State>();
    state->name = name;
    state->say = std::move(say);
    for (const auto& w : where) {
        const auto entry = entryFor(w);
        if (!entry) {
            state->print("Bonjour: " + w.address + " lies on no interface; not published there");
            continue;
        }
        const bool known = std::any_of(state->entries.begin(), state->entries.end(), [&](const Entry& e) {
            return e.interface == entry->interface && e.protocol == entry->protocol;
        });
        if (!known) state->entries.push_back(*entry);
    }
    if (state->entries.empty()) return nullptr;
    const auto tag = RecognitionTag::make(recognitionKey);
    state->tagEntry = std::string(RecognitionTag::txtKey) + "=" + tag.value_or("");
    state->doorEntry = std::string(HomeDoorTXT::key) + "=" + HomeDoorTXT::value(requirePairing);
    state->poll = avahi_threaded_poll_new();
    if (!state->poll) return nullptr;
    int error = 0;
    // The context is the State's own heap address, which stays valid when the unique_ptr is moved
    // into the publisher below. Everything the callbacks read (name, entries, TXT entries) must be
    // filled in before this call, as the first callback can run within it.
    state->client = avahi_client_new(avahi_threaded_poll_get(state->poll), AvahiClientFlags(0), &State::clientChanged,
                                     state.get(), &error);
    if (!state->client) {
        state->print("Bonjour: no Avahi daemon reachable (" + std::string(avahi_strerror(error)) +
                     "); the host is not published");
        avahi_threaded_poll_free(state->poll);
        return nullptr;
    }
    if (avahi_threaded_poll_start(state->poll) < 0) {
        // The client goes before the poll, because its watches and timers belong to the poll.
        avahi_client_free(state->client);
        avahi_threaded_poll_free(state->poll);
        return nullptr;
    }
    return std::unique_ptr<BonjourPublisher>(new BonjourPublisher(std::move(state)));
}

BonjourPublisher::BonjourPublisher(std::unique_ptr<State> state) : state_(std::move(state)) {}

BonjourPublisher::~BonjourPublisher() {
    // Stopping waits for the poll thread to end, so no callback can run while the client is freed.
    // It must therefore not be called from a callback.
    avahi_threaded_poll_stop(state_->poll);
    avahi_client_free(state_->client); // frees the entry group too
    avahi_threaded_poll_free(state_->poll);
}

} // namespace tovi::testhost
