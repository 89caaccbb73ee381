/*
 * Runs a network host that clients can pair with and open sessions to, inside the calling process.
 * TestHost::start() fills a Core step by step, opens one TLS listener per address and prints the
 * pairing code and link. Each connection then goes through accepted(), ready(), which picks the
 * conversation by ALPN name, and readMore(), which feeds it bytes, until ended() removes it. The
 * connection table belongs to the main queue, and other threads reach it through onQueue(). The
 * destructor asks the conversations to stop, waits about a second at most and cuts off the rest.
 */
#include "testhost/TestHost.h"

#include <malloc.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <string_view>
#include <thread>

#include <openssl/ssl.h>

#include "NetLink.h"
#include "testhost/BonjourPublisher.h"
#include "tovi/host/media/RecordedStream.h"
#include "tovi/host/pairing/HostPairing.h"
#include "testhost/HostSession.h"
#include "testhost/PairingSession.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/MacInfo.h"
#include "tovi/pairing/PairLink.h"
#include "tovi/pairing/PairingCode.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/core/SecureRandom.h"
#include "tovi/pairing/SignedMacInfo.h"
#include "tovi/core/Uuid.h"
#include "tovi/net/Listener.h"
#include "tovi/host/pairing/MacInfoSigning.h"
#include "tovi/host/pairing/PairingCodeHost.h"

namespace tovi::testhost {

// Callbacks hold the Core only weakly and give up when it is gone. A strong capture would form a
// ring from Core to connection to handler and back, and the Core would never be freed. It has to
// be created through a shared_ptr for weak_from_this() to work.
struct TestHost::Core : std::enable_shared_from_this<TestHost::Core> {
    // Only `connection` is set on arrival. The other two are filled in by ready(), so an empty
    // conversation marks a connection that is still in its handshake or was turned away.
    struct Live {
        std::shared_ptr<net::Connection> connection;
        std::shared_ptr<NetLink> link;
        std::shared_ptr<Conversation> conversation;
    };

    explicit Core(ThreadScheduler& q) : queue(q) {}

    ThreadScheduler& queue; // owned by the TestHost, which outlives the Core
    HostContext context;
    std::unique_ptr<HostState> state;
    std::unique_ptr<MessageRecord> record;
    std::shared_ptr<HostPairing> pairing; // used on the pairing queue; the code is fixed
    std::optional<RemoteIdentity> presented; // the identity shown in TLS: the host's own unless --wrong-key
    std::vector<std::shared_ptr<net::Listener>> listeners; // one per address, in the order given
    std::unique_ptr<BonjourPublisher> bonjour;
    std::uint16_t port = 0;
    std::string link;
    std::unique_ptr<PictureStreams> pictures; // outlives every session, which watch its streams
    std::unique_ptr<MacPasteboard> pasteboard; // likewise

    // On the queue only.
    std::map<int, Live> live;
    // Numbers are not reused, so a late callback for a finished connection finds no entry instead
    // of somebody else's.
    int nextConnection = 1;

    void accepted(std::shared_ptr<net::Connection> connection);
    void ready(int id);
    void readMore(int id);
    void ended(int id);

    // Runs `task` on the queue and waits for it.
    void onQueue(std::function<void()> task) {
        // On the queue itself the task runs at once: posting it and waiting would block the very
        // thread that has to run it.
        if (queue.isCurrent()) return task();
        std::promise<void> done;
        // Capturing by reference works because this frame does not return before the task has
        // finished.
        queue.post([&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }
};

void TestHost::Core::accepted(std::shared_ptr<net::Connection> connection) {
    const int id = nextConnection++;
    std::weak_ptr<Core> weak = weak_from_this();
    connection->setStateHandler([weak, id](net::ConnectionState state, const std::optional<NetworkError>& error) {
        const auto self = weak.lock();
        if (!self) return;
        if (state == net::ConnectionState::ready) return self->ready(id);
        if (state == net::ConnectionState::failed || state == net::ConnectionState::cancelled) {
            // Only a failure with a reason is printed here; cancelling is the ordinary way for a
            // connection to end.
            if (error && state == net::ConnectionState::failed) {
                self->context.print("connection " + std::to_string(id) + " failed: " + error->description());
            }
            self->ended(id);
        }
    });
    // Listed before it starts, so that ready() and ended() find the entry whenever the first state
    // arrives.
    live[id].connection = connection;
    connection->start(queue);
}

void TestHost::Core::ready(int id) {
    const auto found = live.find(id);
    if (found == live.end()) return;
    auto& entry = found->second;
    const auto metadata = entry.connection->tlsMetadata();
    // A client that negotiated no protocol gets an empty name, which matches none of the branches
    // below and is turned away.
    PeerInfo peer{id, RemoteTLS::peerFingerprint(metadata), RemoteTLS::negotiatedALPN(metadata).value_or("")};
    const auto who = "connection " + std::to_string(id);
    entry.link = std::make_shared<NetLink>(entry.connection);
    if (peer.alpn == RemoteTLS::sessionALPN || peer.alpn == RemoteTLS::filesALPN) {
        context.print(who + (peer.alpn == RemoteTLS::filesALPN ? ": files-only session from " : ": session from ") +
                      (peer.fingerprint ? RemoteIdentity::shortName(*peer.fingerprint) : "?"));
        entry.conversation = HostSession::make(context, entry.link, peer);
    } else if (peer.alpn == RemoteTLS::pairingALPN) {
        context.print(who + ": pairing from " +
                      (peer.fingerprint ? RemoteIdentity::shortName(*peer.fingerprint) : "?"));
        entry.conversation = std::make_shared<PairingSession>(context, pairing, *state, entry.link, peer);
    } else {
        context.print(who + ": " + peer.alpn + " is not served here");
        // The entry is not erased here: the cancelled state brings it to ended(), which prints no
        // "closed" line because there was no conversation.
        entry.connection->cancel();
        return;
    }
    // The conversation is started before the first read is asked for, so it never receives bytes
    // ahead of its start().
    entry.conversation->start();
    readMore(id);
}

void TestHost::Core::readMore(int id) {
    const auto found = live.find(id);
    if (found == live.end()) return;
    std::weak_ptr<Core> weak = weak_from_this();
    // One read is outstanding at a time, for 1 byte up to 256 KiB. The next is requested only
    // after this one has been handled, which keeps the bytes in order and makes a fast sender wait
    // for the conversation.
    found->second.connection->receive(1, 256 * 1024,
                                      [weak, id](Bytes data, bool complete, const std::optional<NetworkError>& error) {
                                          const auto self = weak.lock();
                                          if (!self) return;
                                          // Looked up afresh, since the connection may have ended
                                          // between the request and this answer.
                                          const auto entry = self->live.find(id);
                                          if (entry == self->live.end()) return;
                                          // Data comes before the end check: the last bytes can
                                          // arrive together with `complete` and would otherwise be
                                          // lost.
                                          if (!data.empty() && entry->second.conversation)
                                              entry->second.conversation->received(data);
                                          if (complete || error) {
                                              entry->second.connection->cancel();
                                              return; // the cancelled state ends it
                                          }
                                          self->readMore(id);
                                      });
}

void TestHost::Core::ended(int id) {
    const auto found = live.find(id);
    // A second call for the same id stops here, so a conversation hears closed() from this method
    // once at most.
    if (found == live.end()) return;
    if (found->second.conversation) found->second.conversation->closed();
    if (found->second.conversation) context.print("connection " + std::to_string(id) + " closed");
    found->second.connection->setStateHandler({});
    live.erase(found);
    if (live.empty()) malloc_trim(0); // the last connection's buffers go back to the system too
}

namespace {

std::string bracketed(const ParsedAddress& address) {
    // Without brackets the colons of an IPv6 host would run into the one that precedes the port.
    return address.kind == ParsedAddress::Kind::ipv6 ? "[" + address.host + "]" : address.host;
}

// Serves only `name` (in wire form: its length, then its bytes); a client offering none of it is
// refused with the no-application-protocol alert.
int selectOnly(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* offered,
               unsigned int offeredLength, void* wire) {
    const auto& only = *static_cast<const std::string*>(wire);
    // The offer is a row of names, each behind a one-byte length. A 2-byte name at 0 puts the next
    // length at 3.
    for (unsigned int i = 0; i < offeredLength;) {
        const unsigned int length = offered[i];
        // A length that points past the end stops the walk, so the comparison below stays within
        // the offer.
        if (i + 1 + length > offeredLength) break;
        // The length byte is compared along with the name, so a name that merely begins the same
        // does not match.
        if (std::string_view(reinterpret_cast<const char*>(offered + i), length + 1) == only) {
            *out = offered + i + 1;
            *outLength = static_cast<unsigned char>(length);
            return SSL_TLSEXT_ERR_OK;
        }
        i += 1 + length;
    }
    // A fatal alert ends the handshake; the milder "no acknowledgement" result would let it go on
    // without a protocol.
    return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// A host of another version, which every handshake of this client fails against in the same way.
bool refuseUnspoken(const TLSOptions& tls, const HostOptions& options) {
    SSL_CTX* ctx = tls.context.get();
    // Setting the lowest and highest version alike leaves TLS 1.2 as the only choice. Each call
    // returns 1 on success.
    if (options.tls12Only &&
        (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) != 1))
        return false;
    if (options.protocolName) {
        // Lives as long as the context, which the host keeps for its whole run.
        static std::string wire;
        // Wire form as selectOnly() compares it: a 5-letter name becomes 6 bytes, the first being
        // 5. A single length byte allows names of up to 255 bytes.
        wire = std::string(1, static_cast<char>(options.protocolName->size())) + *options.protocolName;
        SSL_CTX_set_alpn_select_cb(ctx, selectOnly, &wire);
    }
    return true;
}

} // namespace

// Listens on `where` and waits until the listener is ready; nothing, with the reason, when it fails.
std::shared_ptr<net::Listener> listenOn(const std::shared_ptr<TestHost::Core>& core, const ParsedAddress& where,
                                        const TLSOptions& tls, std::string& error) {
    auto& c = *core;
    const auto& options = c.context.options;
    auto listener = net::Listener::make({where.host, *where.port},
                                        RemoteTLS::parameters(tls, RemoteTLS::tcpOptions(false), false));
    // The option is in seconds: 2.5 becomes 2500 ms.
    listener->setHandshakeTimeout(std::chrono::milliseconds(std::llround(options.handshakeTimeout * 1000)));
    std::mutex mutex;
    std::condition_variable changed;
    // Holds three states: outer empty means no answer yet, outer set around an empty inner means
    // ready, and both set means failed.
    std::optional<std::optional<NetworkError>> outcome; // set once ready (no error) or failed
    std::weak_ptr<TestHost::Core> weak = core;
    listener->setNewConnectionHandler([weak](std::shared_ptr<net::Connection> connection) {
        if (const auto self = weak.lock()) self->accepted(std::move(connection));
    });
    // Until this returns the handler reports to this frame; then it is replaced by one that only
    // says when the listener fails later.
    listener->setStateHandler([&](net::ListenerState state, const std::optional<NetworkError>& failure) {
        if (state != net::ListenerState::ready && state != net::ListenerState::failed) return;
        std::lock_guard lock(mutex);
        // The first answer counts; a later state must not overwrite what the waiting thread is
        // about to read.
        if (outcome) return;
        // The conditional has the type optional<NetworkError>, so being ready stores an empty
        // inner value in a filled outer one. Assigning a bare nullopt would leave `outcome` empty,
        // and the wait would run into its time limit.
        outcome = state == net::ListenerState::ready ? std::nullopt : std::optional(failure.value_or(NetworkError{}));
        changed.notify_all();
    });
    listener->start(c.queue);
    {
        std::unique_lock lock(mutex);
        // The predicate also covers an answer that came before the wait began. After five seconds
        // without one the listener counts as failed.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return outcome.has_value(); });
    }
    // The first handler refers to the mutex and other locals of this frame, so it has to be gone
    // before any return. Swapping it on the queue where the listener was started means it is not
    // in the middle of a call at that moment.
    c.onQueue([&] {
        listener->setStateHandler([weak](net::ListenerState state, const std::optional<NetworkError>& failure) {
            const auto self = weak.lock();
            if (self && state == net::ListenerState::failed) {
                self->context.print("listener failed" + (failure ? ": " + failure->description() : std::string()));
            }
        });
    });
    // Read without the lock, as nothing else writes `outcome` any more. An empty outer value is
    // the timeout, which has no reason to add to the message.
    if (!outcome || *outcome) {
        error = "cannot listen on " + bracketed(where) + ":" + std::to_string(*where.port) +
                (outcome ? ": " + (*outcome)->description() : "");
        listener->cancel();
        return nullptr;
    }
    return listener;
}

// Returns null with the reason in `error` if any required step fails. Options, files, keys and TLS
// settings are dealt with before the first port opens, so a mistake in them is never visible to a
// client.
std::unique_ptr<TestHost> TestHost::start(const HostOptions& options, std::string& error, Say say) {
    auto pairingQueue = std::make_unique<ThreadScheduler>("testhost.pairing");
    auto queue = std::make_unique<ThreadScheduler>("testhost");
    // Declared after both queues, so an early return destroys the Core first, while the scheduler
    // it refers to still exists.
    auto core = std::make_shared<Core>(*queue);
    auto& c = *core;
    c.context.options = options;
    c.context.queue = &c.queue;
    c.pictures = std::make_unique<PictureStreams>(c.queue, systemWallClock, [](const std::string& name) {
        return std::make_unique<ThreadScheduler>(name);
    });
    // The context gets plain pointers to the pictures, pasteboard and record; the Core owns these
    // objects.
    c.context.pictures = c.pictures.get();
    if (options.streamFile) {
        auto recording = std::make_shared<RecordedStream>(RecordedStream::read(*options.streamFile));
        // Playback starts at the first picture, and a decoder can begin only with the parameter
        // sets and a key frame.
        if (recording->sets.sets.empty() || recording->pictures.empty() || !recording->pictures.front().keyframe) {
            error = "cannot play " + *options.streamFile + ": not an HEVC stream that starts with its parameter sets "
                    "and a key frame";
            return nullptr;
        }
        c.pictures->setRecording(std::move(recording));
        c.context.options.refuseVideoModes = true; // the recording is all there is to send
    }
    c.context.pairingQueue = pairingQueue.get();
    c.context.say = std::move(say);
    c.context.launchID = Uuid::random().string();
    c.pasteboard = std::make_unique<MacPasteboard>(c.context.launchID, c.context.say);
    c.context.pasteboard = c.pasteboard.get();

    if (options.scenarioFile) {
        auto scenario = Scenario::load(*options.scenarioFile, error);
        if (!scenario) {
            // load() has left its own reason in `error`, which is kept behind the prefix.
            error = "unusable scenario: " + error;
            return nullptr;
        }
        c.context.scenario = std::make_shared<const Scenario>(std::move(*scenario));
    }
    c.state = HostState::open(options.stateFolder, error);
    if (!c.state) return nullptr;
    c.context.receivedFolder = (std::filesystem::path(c.state->folder()) / "received").string();
    if (options.recordFile) {
        c.record = MessageRecord::open(*options.recordFile, error);
        if (!c.record) {
            error = "cannot write the record " + *options.recordFile + ": " + error;
            return nullptr;
        }
        c.context.record = c.record.get();
    }

    std::string code;
    if (options.pairingCode) {
        // check() yields a string only for a valid code, and that returned string is used from
        // here on, not the text of the option.
        const auto checked = PairingCode::check(*options.pairingCode);
        if (!std::holds_alternative<std::string>(checked)) {
            error = "the pairing code must be 12 digits whose last is the check digit of the others";
            return nullptr;
        }
        code = std::get<std::string>(checked);
    } else if (const auto made = PairingCode::generate()) {
        code = *made;
    } else {
        error = "cannot make a pairing code";
        return nullptr;
    }
    // Drawn anew on each start. The same bytes go to the HostPairing and into the printed link, so
    // the two have to come from this one buffer.
    Bytes secret(16);
    if (!secureRandom(secret)) {
        error = "cannot make a pairing secret";
        return nullptr;
    }
    const auto& own = c.state->identity();
    c.pairing =
        std::make_shared<HostPairing>(code, secret, own.fingerprint(), c.state->recognitionKey(), options.macName);

    c.presented = own;
    if (options.wrongKey) {
        const auto other = RemoteKey::generate();
        // Only the TLS identity changes. The link, the Mac info and the printed host key go on
        // using `own`, so a client that compares them with the handshake sees a mismatch.
        c.presented = other ? RemoteIdentity::make(*other) : std::nullopt;
        if (!c.presented) {
            error = "cannot make a second key";
            return nullptr;
        }
    }
    const bool openDoor = options.openDoor;
    auto* stateForTrust = c.state.get();
    // A device without a certificate is turned away even when the door is open. The paired list is
    // asked on each call, not copied here, so the answer follows pairings made while the host
    // runs.
    c.context.admits = [openDoor, stateForTrust](const std::optional<Bytes>& fingerprint) {
        return fingerprint && (openDoor || stateForTrust->isPaired(*fingerprint));
    };

    // Every device with a P-256 certificate gets through the handshake; the session decides
    // whether it knows the device, so an unknown one hears why it is refused.
    const bool refuseAll = options.refuseClientCertificate;
    auto tls =
        RemoteTLS::hostOptions(c.presented->tls(), RemoteTLS::Role::server(),
                               [refuseAll](const std::optional<Bytes>& fingerprint, const std::optional<std::string>&) {
                                   return !refuseAll && fingerprint.has_value();
                               });
    if (!tls) {
        error = "cannot load the host key into TLS";
        return nullptr;
    }
    // Done before any listener exists, because an OpenSSL connection takes over the settings of
    // its context when it is created.
    if (!refuseUnspoken(*tls, options)) {
        error = "cannot limit the TLS version or protocol name";
        return nullptr;
    }
    std::vector<ParsedAddress> addresses{options.listen};
    addresses.insert(addresses.end(), options.moreListen.begin(), options.moreListen.end());
    for (const auto& where : addresses) {
        // One address that cannot be opened fails the whole start, and the listeners already open
        // are cancelled.
        auto listener = listenOn(core, where, *tls, error);
        if (!listener) {
            for (const auto& open : c.listeners) open->cancel();
            return nullptr;
        }
        c.listeners.push_back(std::move(listener));
    }
    // Asked of the listener and not of the options, since a requested port 0 leaves the choice to
    // the system. The first address provides the main port.
    c.port = c.listeners.front()->port();
    std::vector<ParsedAddress> linkAddresses;
    std::vector<MacAddress> infoAddresses;
    std::vector<BonjourPublisher::Where> published;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const auto port = c.listeners[i]->port();
        ParsedAddress address = addresses[i];
        address.port = port;
        // With main port 5000, a second address on 5000 is listed without a port, while one on
        // 6000 keeps its own.
        if (port == c.port) address.port.reset(); // the link's port item names it
        linkAddresses.push_back(address);
        infoAddresses.push_back(MacAddress{address.host, port, std::string(MacAddress::lan), ""});
        published.push_back({address.host, port});
    }
    const auto& address = linkAddresses.front();
    MacInfo info;
    info.v = 1;
    info.macID = MacID::make(own.fingerprint());
    info.name = options.macName;
    info.issuedAt = systemWallClock();
    info.remotePort = c.port;
    info.addresses = infoAddresses;
    // Signed with the host's own key even when TLS presents another.
    if (const auto signed_ = MacInfoSigning::sign(info, own.privateKey())) {
        c.onQueue([&] { c.context.macInfo = Wire::encode(*signed_); }); // sessions may already run
    }
    if (options.laterMacInfoAge) {
        auto older = info;
        // A copy that differs only in its earlier issue time; it is signed separately because the
        // time is part of the signed info.
        older.issuedAt -= *options.laterMacInfoAge;
        if (const auto signed_ = MacInfoSigning::sign(older, own.privateKey()))
            c.onQueue([&] { c.context.laterMacInfo = Wire::encode(*signed_); });
    }
    c.link = PairLink::make(own.fingerprint(), secret, options.macName, c.port, linkAddresses).url();

    const auto& say_ = c.context;
    say_.print("tovi-testhost: \"" + options.macName + "\" listening on " +
               (address.kind == ParsedAddress::Kind::ipv6 ? "[" + address.host + "]" : address.host) + ":" +
               std::to_string(c.port));
    for (std::size_t i = 1; i < addresses.size(); ++i) {
        say_.print("also listening on " + bracketed(addresses[i]) + ":" + std::to_string(c.listeners[i]->port()) +
                   " (launch " + c.context.launchID + ")");
    }
    say_.print("host key: " + Base64URL::encode(own.fingerprint()) + " (Mac " + MacID::make(own.fingerprint()) + ")" +
               (options.wrongKey ? "; presenting another key" : ""));
    say_.print("pairing code: " + PairingCode::grouped(code));
    say_.print("pairing link: " + c.link);
    say_.print("state folder: " + c.state->folder() + (c.state->isTemporary() ? " (temporary)" : "") + ", " +
               std::to_string(c.state->pairedDevices().size()) + " paired device(s)" +
               (options.openDoor ? ", door open to unpaired devices" : ""));
    if (options.recordFile) say_.print("recording received messages to " + *options.recordFile);
    if (c.context.scenario) {
        say_.print("playing " + std::to_string(c.context.scenario->actions.size()) + " scripted action(s) from " +
                   *options.scenarioFile);
    }
    if (options.bonjour) {
        // Announced last, when every listener is already accepting, so a client that finds the
        // name can connect at once.
        c.bonjour = BonjourPublisher::start(options.macName, published, c.state->recognitionKey(), !options.openDoor,
                                            c.context.say);
    }
    return std::unique_ptr<TestHost>(new TestHost(std::move(pairingQueue), std::move(queue), std::move(core)));
}

TestHost::~TestHost() {
    auto& c = *core_;
    // The announcement goes first, so that no new client is led to a host that is quitting.
    c.bonjour.reset();
    // Sessions hear that the host quits; their connections get a moment to write it.
    c.onQueue([&] {
        // Listeners are closed before the connections are told, in the same queue task, so no
        // newcomer joins the table and misses the message.
        for (const auto& listener : c.listeners) {
            listener->setStateHandler({});
            listener->setNewConnectionHandler({});
            listener->cancel();
        }
        for (auto& [id, entry] : c.live) {
            if (entry.conversation) {
                entry.conversation->stopping();
            } else {
                entry.connection->cancel(); // still in its handshake
            }
        }
    });
    // 50 rounds of 20 ms make one second at most. The sleep is on this thread, leaving the queue
    // free to finish the connections, and each look at the table goes through the queue that owns
    // it.
    for (int wait = 0; wait < 50; ++wait) {
        bool empty = false;
        c.onQueue([&] { empty = c.live.empty(); });
        if (empty) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    c.onQueue([&] {
        for (auto& [id, entry] : c.live) {
            // The handler is removed before cancel(), which could otherwise lead to ended() and
            // erase entries from the map this loop is walking. That is why closed() is called here
            // directly.
            entry.connection->setStateHandler({});
            if (entry.conversation) entry.conversation->closed();
            entry.connection->cancel();
        }
        // Entries go before the pictures, because sessions watch streams that the pictures own.
        c.live.clear();
        c.pictures.reset(); // every stream's queue stops here, before the sessions' queue
    });
}

std::uint16_t TestHost::port() const {
    // Written once during start() and constant afterwards, so it is read without going through the
    // queue.
    return core_->port;
}
std::vector<std::uint16_t> TestHost::ports() const {
    // Same order as the addresses: the main one first, then the additional ones.
    std::vector<std::uint16_t> out;
    for (const auto& listener : core_->listeners) out.push_back(listener->port());
    return out;
}
const Bytes& TestHost::fingerprint() const {
    // The host's own key, which under the wrong-key option is not the one a client meets in TLS.
    // macID() is derived from it and behaves alike.
    return core_->state->identity().fingerprint();
}
std::string TestHost::macID() const {
    return MacID::make(fingerprint());
}
const std::string& TestHost::pairingCode() const {
    return core_->pairing->code();
}
std::string TestHost::pairingLink() const {
    return core_->link;
}
std::vector<PairedDevice> TestHost::pairedDevices() const {
    return core_->state->pairedDevices();
}
const std::string& TestHost::stateFolder() const {
    return core_->state->folder();
}

} // namespace tovi::testhost
