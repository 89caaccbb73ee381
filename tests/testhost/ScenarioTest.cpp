// Scenario files: what they may say, what a mistake in one is told as, and a scripted session
// over an in-memory link whose messages the library's client-side decoders accept.

#include <gtest/gtest.h>

#include "support/MemoryLink.h"
#include "testhost/HostSession.h"
#include "testhost/Scenario.h"
#include "tovi/annotation/ToviAnnotationPacket.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/session/KindRecords.h"
#include "tovi/session/Hello.h"
#include "tovi/session/MacPointer.h"
#include "tovi/session/WindowList.h"

namespace tovi::testhost {
namespace {

using testing::MemoryLink;
using testing::ofKind;
using testing::single;
using K = StreamMessageKind;

// Walks through nine actions that between them use the payload forms and the action types. The
// checks index the actions in the order they are written, and std::get throws when an action was
// parsed as another type, so a wrong parse fails at the action concerned.
TEST(Scenario, ReadsEveryActionAndPayloadForm) {
    std::string error;
    const auto scenario = Scenario::parse(R"({"actions":[
        {"at":0.5,"send":"macPointer","json":{"x":0.25,"y":0.5,"inside":true}},
        {"at":0.5,"send":"toviHDRState","byte":1,"from":"connection"},
        {"at":0.6,"send":"frame","base64":"AAECAw==","keyframe":true},
        {"at":0.7,"send":"clipboard","text":"hi"},
        {"at":0.8,"send":"toviPencil"},
        {"at":1,"windows":[{"id":7,"title":"Notes","appName":"Notes","bundleID":"app.notes","width":800,"height":600}]},
        {"at":2,"silent":true},
        {"at":3,"goodbye":{"reason":"update","minimumVersion":"2.0","reconnect":false}},
        {"at":4,"drop":true}]})",
                                          error);
    // Stops the test here, since the lines below dereference the result; the parser's message is
    // printed as the reason.
    ASSERT_TRUE(scenario) << error;
    const auto& a = scenario->actions;
    ASSERT_EQ(a.size(), 9u);
    const auto& pointer = std::get<ScenarioAction::Send>(a[0].what);
    EXPECT_EQ(pointer.kind, K::macPointer);
    // The "json" payload is read back with the library's own decoder. 0.25 has an exact binary
    // form, so plain equality of doubles is enough.
    EXPECT_EQ(Wire::decode<MacPointer>(pointer.payload)->x, 0.25);
    EXPECT_FALSE(a[0].fromConnection);
    // "from" can be set on one action alone: the first action names none and is not counted from
    // the connection, the second is.
    EXPECT_TRUE(a[1].fromConnection);
    EXPECT_EQ(std::get<ScenarioAction::Send>(a[1].what).payload, Bytes{1});
    // Six Base64 characters and two of padding give four bytes, so the payload holds the decoded
    // bytes and not the text.
    EXPECT_EQ(std::get<ScenarioAction::Send>(a[2].what).payload, (Bytes{0, 1, 2, 3}));
    EXPECT_TRUE(std::get<ScenarioAction::Send>(a[2].what).keyframe);
    // Text goes in as its bare bytes, with no length in front and no terminator behind.
    EXPECT_EQ(std::get<ScenarioAction::Send>(a[3].what).payload, toBytes("hi"));
    // A send without a payload key is valid and carries no bytes.
    EXPECT_TRUE(std::get<ScenarioAction::Send>(a[4].what).payload.empty());
    EXPECT_EQ(std::get<ScenarioAction::Windows>(a[5].what).windows.at(0).width, 800);
    EXPECT_TRUE(std::get<ScenarioAction::Silent>(a[6].what).silent);
    const auto& goodbye = std::get<Goodbye>(a[7].what);
    EXPECT_EQ(goodbye.minimumVersion, "2.0");
    EXPECT_EQ(goodbye.reconnect, false);
    EXPECT_TRUE(std::holds_alternative<ScenarioAction::Drop>(a[8].what));
}

// Pairs each faulty document with the exact message it must give. Actions are numbered from 1 in
// the messages, so a fault in the second entry of the list reads "action 2".
TEST(Scenario, NamesTheActionAMistakeIsIn) {
    // Several rows sit just past a limit: byte 256 after 255, repeat 0 below 1, and fill 67108865,
    // which is 64 * 1024 * 1024 + 1. The name "unknown" is refused as well, although the enum has
    // a value of that name.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "not a JSON object"},
        {R"({"actions":{}})", "no \"actions\" list"},
        {R"({"from":"start","actions":[]})", "\"from\" is \"hello\" or \"connection\""},
        {R"({"actions":[{"send":"ping"}]})", "action 1: \"at\" must be seconds, 0 or more"},
        {R"({"actions":[{"at":1,"drop":true},{"at":-1,"drop":true}]})", "action 2: \"at\" must be seconds, 0 or more"},
        {R"({"actions":[{"at":1,"send":"nothing"}]})", "action 1: \"send\" names no kind"},
        {R"({"actions":[{"at":1,"send":"unknown"}]})", "action 1: \"send\" names no kind"},
        {R"({"actions":[{"at":1,"send":"frame","base64":"A"}]})", "action 1: \"base64\" is not standard Base64"},
        {R"({"actions":[{"at":1,"send":"frame","byte":256}]})", "action 1: \"byte\" must be 0 to 255"},
        {R"({"actions":[{"at":1,"send":"frame","byte":1,"text":"x"}]})",
         "action 1: give one of \"json\", \"base64\", \"text\", \"byte\" and \"fill\""},
        {R"({"actions":[{"at":1,"send":256}]})", "action 1: \"send\" names no kind"},
        {R"({"actions":[{"at":1,"send":"frame","fill":67108865}]})", "action 1: \"fill\" must be 0 to 64 MiB"},
        {R"({"actions":[{"at":1,"send":"frame","repeat":0}]})", "action 1: \"repeat\" must be 1 to 100000"},
        {R"({"actions":[{"at":1,"send":"frame","every":-1}]})", "action 1: \"every\" must be seconds, 0 or more"},
        {R"({"actions":[{"at":1,"goodbye":{"message":"x"}}]})", "action 1: \"goodbye\" needs a \"reason\""},
        {R"({"actions":[{"at":1,"windows":[{"id":"x"}]}]})", "action 1: \"windows\" must be a list of windows"},
        {R"({"actions":[{"at":1,"offer":[]}]})", "action 1: \"offer\" must be a list of paths"},
        {R"({"actions":[{"at":1,"call":"ring"}]})", "action 1: \"call\" must be \"join\" or \"leave\""},
        {R"({"actions":[{"at":1,"annotations":{"session":"x"}}]})", "action 1: \"annotations\" session must be a UUID"},
        {R"({"actions":[{"at":1,"mark":{"tool":"pen"}}]})", "action 1: \"mark\" must be a mark"},
        {R"({"actions":[{"at":1}]})",
         "action 1: no action (send, silent, drop, goodbye, windows, offer, chat, withdraw, call, pasteboard, annotations or mark)"},
    };
    for (const auto& [text, expected] : cases) {
        // A fresh string for each row, so a message left by the row before cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(Scenario::parse(text, error)) << text;
        EXPECT_EQ(error, expected) << text;
    }
    std::string error;
    // A file that cannot be read is reported by its path, with no action number, because nothing
    // was parsed.
    EXPECT_FALSE(Scenario::load("/nonexistent/scenario.json", error));
    EXPECT_EQ(error, "cannot read /nonexistent/scenario.json");
}

// Builds the bytes a client would put on the wire: the payload in a StreamMessage with a fixed
// time and no keyframe flag. The tests hand the result straight to received().
Bytes frame(K kind, Bytes payload) {
    return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized();
}

// One host session over an in-memory link, playing a scenario on virtual time.
struct Scripted {
    // The context keeps a plain pointer to this queue. Members are destroyed in reverse order, so
    // declaring the queue first lets it outlive the session, and a Scripted must stay where it was
    // built.
    ManualScheduler queue;
    HostContext context;
    std::shared_ptr<MemoryLink> link = std::make_shared<MemoryLink>();
    std::shared_ptr<HostSession> session;
    explicit Scripted(Scenario scenario) {
        context.queue = &queue;
        // Admits whoever connects, so that pairing plays no part in these tests.
        context.admits = [](const std::optional<Bytes>&) { return true; };
        // The scenario is put in the context before the session is made and started, and is const
        // from then on.
        context.scenario = std::make_shared<const Scenario>(std::move(scenario));
        // The parentheses matter: Bytes(32, 1) is 32 bytes of value 1, where braces would give the
        // two bytes 32 and 1.
        session = HostSession::make(context, link, PeerInfo{1, Bytes(32, 1), "orrel/1"});
        session->start();
    }
};

// Plays one scenario from hello to goodbye. Time moves only through queue.advance, and each stop
// falls between two action times, so each take() holds the output of a known step: 0.25, 0.35,
// 0.45, 0.55, 0.65 and 0.85 seconds after the hello.
TEST(Scenario, DrivesASessionThatTheClientSideDecodersAccept) {
    std::string error;
    auto scenario = Scenario::parse(R"({"actions":[
        {"at":0.2,"send":"macPointer","json":{"x":0.25,"y":0.5,"inside":true,"seen":3}},
        {"at":0.2,"send":"toviHDRState","byte":1},
        {"at":0.3,"windows":[{"id":7,"title":"Notes","appName":"Notes","bundleID":"app.notes","width":800,"height":600}]},
        {"at":0.4,"silent":true},
        {"at":0.5,"silent":false},
        {"at":0.6,"goodbye":{"reason":"update","message":"Update the app.","minimumVersion":"2.0","reconnect":false}},
        {"at":0.7,"send":"toviPencil"}]})",
                                    error);
    ASSERT_TRUE(scenario) << error;
    Scripted host(std::move(*scenario));
    auto& queue = host.queue;
    auto& link = host.link;
    auto& session = host.session;
    // One second is longer than the last action time, 0.7, so a scenario counted from the
    // connection would have played out by now.
    queue.advance(Seconds(1));
    EXPECT_TRUE(link->take().empty()) << "the times count from the hello";
    session->received(frame(K::hello, Wire::encode(Hello{"1.0", "1", 1, "Phone"})));
    // Throws away what the host sends in answer to the hello, so that the next take() holds only
    // what the scenario sent.
    link->take();

    // Reaches 0.25: both actions at 0.2 have run, the window list at 0.3 has not.
    queue.advance(Seconds(0.25));
    auto messages = link->take();
    const auto pointer = single<MacPointer>(messages, K::macPointer);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->position(), (std::pair{0.25, 0.5}));
    const auto hdr = ofKind(messages, K::toviHDRState);
    ASSERT_EQ(hdr.size(), 1u);
    EXPECT_EQ(hdr[0].payload, Bytes{1});

    queue.advance(Seconds(0.1));
    const auto list = single<WindowList>(link->take(), K::windowList);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->windows.size(), 1u);
    EXPECT_EQ(list->windows[0].title, "Notes");

    // Window 7 exists only because the scenario listed it 0.05 seconds earlier on the virtual
    // clock.
    session->received(frame(K::selectSource, Wire::encode(StreamSource::window(7))));
    EXPECT_EQ(session->active(), StreamSource::window(7)) << "a scripted window can be watched";
    link->take();
    queue.advance(Seconds(0.1)); // silent
    // The session still receives while silent; the ping is taken in but no pong leaves.
    session->received(frame(K::ping, Bytes(8, 1)));
    EXPECT_TRUE(link->take().empty());
    queue.advance(Seconds(0.1)); // speaking again
    session->received(frame(K::ping, Bytes(8, 2)));
    // Exactly one pong, so the ping that came during the silence is not answered late.
    EXPECT_EQ(ofKind(link->take(), K::pong).size(), 1u);

    queue.advance(Seconds(0.1));
    messages = link->take();
    const auto goodbye = single<Goodbye>(messages, K::goodbye);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(*goodbye, (Goodbye{"update", "Update the app.", "2.0", false}));
    // The goodbye also ends the link, without a separate drop action.
    EXPECT_TRUE(link->finished);
    // Moves to 0.85, past the toviPencil action at 0.7, which must no longer be sent.
    queue.advance(Seconds(0.2));
    EXPECT_TRUE(link->take().empty()) << "nothing after the goodbye";
}

// First the host's side, a snapshot and then a drawn mark from the scenario, then the client's
// side, where a packet is echoed only if it names the open annotation session.
TEST(Scenario, OpensAnAnnotationSessionDrawsTheMacsMarkAndEchoesTheClient) {
    using Packet = ToviAnnotationPacket;
    std::string error;
    auto scenario = Scenario::parse(R"({"actions":[
        {"at":0.1,"annotations":{"session":"6F9619FF-8B86-4011-B42D-00C04FC964FF","marks":[
            {"id":"00000000-0000-4000-8000-000000000001","tool":"rectangle","ink":"blue","points":[[0.1,0.1],[0.4,0.4]],"text":""}]}},
        {"at":0.2,"mark":{"id":"00000000-0000-4000-8000-000000000002","tool":"text","ink":"white","points":[[0.5,0.5]],"text":"Hi"}}]})",
                                    error);
    ASSERT_TRUE(scenario) << error;
    Scripted host(std::move(*scenario));
    // Empties the link and keeps the annotation packets that the client-side decoder accepts. One
    // that fails to decode is left out, so the size checks below catch it. What a call returns is
    // gone from the link, so each step calls this once.
    auto packets = [&] {
        std::vector<Packet> out;
        for (const auto& message : ofKind(host.link->take(), K::toviAnnotations))
            if (auto packet = KindRecords::fromHost<K::toviAnnotations>(message.payload)) out.push_back(*packet);
        return out;
    };
    host.session->received(frame(K::hello, Wire::encode(Hello{"1.0", "1", 1, "Phone"})));
    host.link->take();
    // Passes both action times, 0.1 and 0.2, so the snapshot and the mark arrive together and in
    // that order.
    host.queue.advance(Seconds(0.25));
    const auto sent = packets();
    ASSERT_EQ(sent.size(), 2u);
    // A reference into sent, which therefore has to live to the end of the test.
    const auto& snapshot = std::get<Packet::Snapshot>(sent[0].value);
    EXPECT_EQ(snapshot.session, Uuid::parse("6F9619FF-8B86-4011-B42D-00C04FC964FF"));
    ASSERT_EQ(snapshot.marks.size(), 1u);
    EXPECT_EQ(snapshot.marks[0].ink, ToviInkMark::Ink::blue);
    EXPECT_EQ(std::get<Packet::Draw>(sent[1].value).mark.text, "Hi");

    const ToviInkMark pen{Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::green, {{0.2, 0.3}, {0.4, 0.5}}, ""};
    // Uses the session ID from the snapshot; with another ID the host would not echo the mark.
    const Packet draw{Packet::Draw{snapshot.session, pen}};
    host.session->received(frame(K::toviAnnotations, Wire::encode(draw)));
    host.session->received(frame(K::toviAnnotations, Wire::encode(Packet{Packet::Clear{Uuid::random()}})));
    const auto echoed = packets();
    ASSERT_EQ(echoed.size(), 1u) << "the other session's clear is not echoed";
    // The echo is compared as a whole packet, so the session, the mark's ID and its points must
    // all come back unchanged.
    EXPECT_EQ(echoed[0], draw);
}

// Covers sends by kind number, generated payloads and repeats with and without "every".
TEST(Scenario, SendsUnnamedKindsFilledPayloadsAndRepeats) {
    std::string error;
    auto scenario = Scenario::parse(R"({"actions":[
        {"at":0.1,"send":200,"fill":5},
        {"at":0.2,"send":"macPointer","byte":7,"repeat":3},
        {"at":0.3,"send":"toviPencil","repeat":3,"every":0.1}]})",
                                    error);
    ASSERT_TRUE(scenario) << error;
    Scripted host(std::move(*scenario));
    host.session->received(frame(K::hello, Wire::encode(Hello{"1.0", "1", 1, "Phone"})));
    host.link->take();

    host.queue.advance(Seconds(0.15));
    auto messages = host.link->take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].header.kind, K::unknown) << "byte 200 names no kind";
    // "fill" gives the length, here 5. The exact bytes are compared, so a change to how the
    // filling is generated shows up here.
    EXPECT_EQ(messages[0].payload, (Bytes{0, 16, 32, 49, 65}));
    // Reaches 0.25. Without "every" the three copies of the action at 0.2 share that time.
    host.queue.advance(Seconds(0.1));
    EXPECT_EQ(ofKind(host.link->take(), K::macPointer).size(), 3u) << "copies at one time go out together";
    // Reaches 0.35, where only the first copy, due at 0.3, has gone out; the others are due at 0.4
    // and 0.5.
    host.queue.advance(Seconds(0.1));
    EXPECT_EQ(ofKind(host.link->take(), K::toviPencil).size(), 1u);
    // Reaches 0.6, which takes in both remaining copies.
    host.queue.advance(Seconds(0.25));
    EXPECT_EQ(ofKind(host.link->take(), K::toviPencil).size(), 2u);
}

} // namespace
} // namespace tovi::testhost
