#include "testhost/BonjourPublisher.h"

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

// Lives on the Avahi poll thread once started; the callbacks touch it only there.
struct BonjourPublisher::State {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::string name;
    std::uint16_t port = 0;
    std::string tagEntry;
    std::string doorEntry;
    Say say;

    void print(const std::string& line) const {
        if (say) say(line);
    }

    void publish(AvahiClient* c) {
        if (!group) group = avahi_entry_group_new(c, &State::groupChanged, this);
        if (!group) return print("Bonjour: " + std::string(avahi_strerror(avahi_client_errno(c))));
        avahi_entry_group_reset(group);
        const int status = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                         AvahiPublishFlags(0), name.c_str(), serviceType, nullptr,
                                                         nullptr, port, tagEntry.c_str(), doorEntry.c_str(), nullptr);
        if (status == AVAHI_ERR_COLLISION) return rename(c);
        if (status < 0 || avahi_entry_group_commit(group) < 0) {
            print("Bonjour: cannot publish: " + std::string(avahi_strerror(status)));
        }
    }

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
            if (self->group) avahi_entry_group_reset(self->group);
        }
    }
};

std::unique_ptr<BonjourPublisher> BonjourPublisher::start(const std::string& name, std::uint16_t port,
                                                          const Bytes& recognitionKey, bool requirePairing, Say say) {
    auto state = std::make_unique<State>();
    state->name = name;
    state->port = port;
    state->say = std::move(say);
    const auto tag = RecognitionTag::make(recognitionKey);
    state->tagEntry = std::string(RecognitionTag::txtKey) + "=" + tag.value_or("");
    state->doorEntry = std::string(HomeDoorTXT::key) + "=" + HomeDoorTXT::value(requirePairing);
    state->poll = avahi_threaded_poll_new();
    if (!state->poll) return nullptr;
    int error = 0;
    state->client = avahi_client_new(avahi_threaded_poll_get(state->poll), AvahiClientFlags(0), &State::clientChanged,
                                     state.get(), &error);
    if (!state->client) {
        state->print("Bonjour: no Avahi daemon reachable (" + std::string(avahi_strerror(error)) +
                     "); the host is not published");
        avahi_threaded_poll_free(state->poll);
        return nullptr;
    }
    if (avahi_threaded_poll_start(state->poll) < 0) {
        avahi_client_free(state->client);
        avahi_threaded_poll_free(state->poll);
        return nullptr;
    }
    return std::unique_ptr<BonjourPublisher>(new BonjourPublisher(std::move(state)));
}

BonjourPublisher::BonjourPublisher(std::unique_ptr<State> state) : state_(std::move(state)) {}

BonjourPublisher::~BonjourPublisher() {
    avahi_threaded_poll_stop(state_->poll);
    avahi_client_free(state_->client); // frees the entry group too
    avahi_threaded_poll_free(state_->poll);
}

} // namespace tovi::testhost
