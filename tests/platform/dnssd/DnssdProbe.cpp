// A helper the namespace tests run inside a namespace:
//   tovi-dnssd-probe browse            one line per result set: "results" then per service
//                                      " name@host:port[iface:kind,...]{key=value;...}"; "state N" per state
//   tovi-dnssd-probe publish NAME PORT ENTRY...   publishes with these TXT entries; each stdin line
//                                      "txt ENTRY..." replaces them in place; stdin closed ends it
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tovi/dnssd/BonjourBrowser.h"

using namespace tovi;

namespace {

const char* kindName(net::InterfaceKind kind) {
    switch (kind) {
    case net::InterfaceKind::wifi: return "wifi";
    case net::InterfaceKind::wiredEthernet: return "wired";
    case net::InterfaceKind::cellular: return "cellular";
    case net::InterfaceKind::loopback: return "loopback";
    default: return "other";
    }
}

// Runs until stdin closes. The handlers are set before start so that the first state and result
// set are not missed.
int browse() {
    ThreadScheduler queue("probe");
    auto browser = dnssd::makeAvahiBrowser();
    browser->setStateHandler([](dnssd::BonjourBrowser::State state, std::optional<int> error) {
        std::cout << "state " << int(state) << " " << error.value_or(0) << std::endl;
    });
    browser->setResultsHandler([](const std::vector<dnssd::BrowseResult>& results) {
        // The set is gathered into one string so that a reader gets it as a single line, and
        // std::endl flushes it at once, since output to a pipe would otherwise sit in the buffer.
        std::ostringstream line;
        line << "results";
        for (const auto& r : results) {
            line << " " << r.name << "@" << r.endpoint.text() << "[";
            for (std::size_t i = 0; i < r.interfaces.size(); ++i) {
                line << (i ? "," : "") << r.interfaces[i].name << ":" << kindName(r.interfaces[i].kind)
                     << (r.interfaces[i].cableHardware ? "+cable" : "");
            }
            line << "]{";
            if (r.txt) {
                bool first = true;
                for (const auto& entry : *r.txt) {
                    // A key without a value prints as "key" and one with an empty value as "key=".
                    // An absent TXT record and an empty one both print as "{}".
                    line << (first ? "" : ";") << entry.key << (entry.value ? "=" + *entry.value : "");
                    first = false;
                }
            }
            line << "}";
            if (!r.linkLocal.empty()) {
                line << "<";
                for (std::size_t i = 0; i < r.linkLocal.size(); ++i) line << (i ? "," : "") << r.linkLocal[i].text();
                line << ">";
            }
        }
        std::cout << line.str() << std::endl;
    });
    browser->start(queue);
    std::string ignored;
    // Keeps the process alive while results arrive through the handlers; the input itself is
    // ignored.
    while (std::getline(std::cin, ignored)) {
    }
    browser->cancel();
    return 0;
}

// State shared between the main thread and Avahi's poll thread, whose callbacks receive it as
// context. It must outlive the client.
struct Publisher {
    std::string name;
    std::uint16_t port = 0;
    std::vector<std::string> entries;
    AvahiEntryGroup* group = nullptr;

    AvahiStringList* list() const {
        AvahiStringList* out = nullptr;
        // avahi_string_list_add puts the new entry in front, so walking backwards keeps the given
        // order: for r=A, p=0 it adds p=0 first, then r=A ahead of it. The caller frees the list.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) out = avahi_string_list_add(out, it->c_str());
        return out;
    }
    static void changed(AvahiEntryGroup*, AvahiEntryGroupState state, void*) {
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) std::cout << "published" << std::endl;
    }
    static void client(AvahiClient* c, AvahiClientState state, void* context) {
        auto* self = static_cast<Publisher*>(context);
        // The running state can be reported more than once; the group check keeps the service from
        // being registered twice.
        if (state != AVAHI_CLIENT_S_RUNNING || self->group) return;
        // Uses the client passed in, because Avahi may make this callback before avahi_client_new
        // has returned.
        self->group = avahi_entry_group_new(c, &Publisher::changed, self);
        AvahiStringList* txt = self->list();
        // Unspecified interface and protocol mean wherever the daemon publishes; the null domain
        // and host take the daemon's defaults.
        avahi_entry_group_add_service_strlst(self->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                             self->name.c_str(), dnssd::serviceType, nullptr, nullptr, self->port, txt);
        avahi_string_list_free(txt);
        // Adding a service only stages it; the daemon announces nothing until the commit.
        avahi_entry_group_commit(self->group);
    }
};

int publish(int argc, char** argv) {
    Publisher publisher;
    publisher.name = argv[2];
    publisher.port = std::uint16_t(std::stoi(argv[3]));
    for (int i = 4; i < argc; ++i) publisher.entries.emplace_back(argv[i]);
    AvahiThreadedPoll* poll = avahi_threaded_poll_new();
    int error = 0;
    AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), &Publisher::client,
                                           &publisher, &error);
    if (!client) {
        std::cerr << "no daemon: " << avahi_strerror(error) << std::endl;
        return 1;
    }
    avahi_threaded_poll_start(poll);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb != "txt") continue;
        // Avahi objects may be used from this thread only while the poll lock is held. The lock
        // also covers entries, which the client callback reads through list().
        avahi_threaded_poll_lock(poll);
        publisher.entries.clear();
        // Entries are split at white space, so unlike those on the command line they cannot
        // contain blanks. A bare "txt" clears the record.
        for (std::string entry; words >> entry;) publisher.entries.push_back(entry);
        AvahiStringList* txt = publisher.list();
        // Name, type and domain must match the registered service. The group exists only once the
        // client has run, so the sender should wait for "published" before its first "txt" line.
        const int status = avahi_entry_group_update_service_txt_strlst(publisher.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                                        AvahiPublishFlags(0), publisher.name.c_str(),
                                                                        dnssd::serviceType, nullptr, txt);
        avahi_string_list_free(txt);
        avahi_threaded_poll_unlock(poll);
        // Prints 0 on success, otherwise Avahi's negative error code.
        std::cout << "updated " << status << std::endl;
    }
    // Stopping ends the poll thread first, so the client can be freed without the lock; the poll
    // object goes last because the client still uses it while being freed.
    avahi_threaded_poll_stop(poll);
    avahi_client_free(client);
    avahi_threaded_poll_free(poll);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "browse") return browse();
    // NAME and PORT are required, which makes argv[2] and argv[3] valid in publish; the entries
    // may be absent.
    if (mode == "publish" && argc >= 4) return publish(argc, argv);
    std::cerr << "usage: tovi-dnssd-probe browse | publish NAME PORT ENTRY..." << std::endl;
    return 2;
}
