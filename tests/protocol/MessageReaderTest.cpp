/*
 * Tests a reader that cuts a byte stream into messages, each a 14-byte header and a payload of the
 * stated length. It works in two ways: bytes are pushed in with feed, or start pulls them through
 * a receive function and reports messages and one end through callbacks. FakeConnection plays the
 * network for the pulled way: receives are queued and complete only in run, so a test controls how
 * the stream is split and when it closes. Pulled records what the reader reports. Both ways must
 * refuse an oversized header before its body.
 */
#include <gtest/gtest.h>

#include <deque>

#include "tovi/session/MessageReader.h"

using namespace tovi;

namespace {

Bytes frameOf(StreamMessageKind kind, std::size_t length, std::uint8_t fill = 0x5a) {
    return StreamMessage{kind, 1'766'000'000.5, false, Bytes(length, fill)}.serialized();
}

// States a length without supplying the body, so limits can be tested without allocating the 32
// MiB a frame may have.
Bytes headerOf(StreamMessageKind kind, std::uint32_t length) {
    Bytes out(StreamMessage::headerLength);
    StreamMessage::writeHeader(out.data(), kind, 0, false, length);
    return out;
}

// A connection that serves a script of receives: each step gives at most `piece` bytes of the
// stream, and the stream's end is reported with the last bytes (or alone once they are gone).
struct FakeConnection {
    Bytes stream;
    std::size_t offset = 0;
    std::size_t piece = SIZE_MAX;
    bool endWithLastBytes = true;
    // Reported at the end of the stream in place of an orderly close.
    std::optional<NetworkError> error;
    std::vector<std::pair<std::size_t, std::size_t>> asked; // (minimum, maximum) per receive
    // Completions wait here and don't run inside receive, so the reader isn't called back while it
    // is still asking.
    std::deque<std::function<void()>> pending;

    // The returned function points to this object, which must stay in place until the reader is
    // done.
    MessageReader::Receive receive() {
        return [this](std::size_t minimum, std::size_t maximum, MessageReader::ReceiveCompletion done) {
            asked.emplace_back(minimum, maximum);
            // The minimum is recorded but not honoured: with a piece of 13 a request for 14 bytes
            // gets 13, so the reader has to gather the rest itself.
            const auto take = std::min({maximum, piece, stream.size() - offset});
            Bytes content(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                          stream.begin() + static_cast<std::ptrdiff_t>(offset + take));
            offset += take;
            // With endWithLastBytes off, the close takes a further receive that returns no bytes.
            const bool atEnd = offset == stream.size() && (endWithLastBytes || take == 0);
            // Marked mutable so that the content can be moved out to the reader. At the end either
            // the closing flag or the error is passed on, not both.
            pending.push_back([done, content = std::move(content), atEnd, this]() mutable {
                done(std::move(content), atEnd && !error, atEnd ? error : std::nullopt);
            });
        };
    }
    // Completes receives one at a time, as a connection's queue would, up to a bound.
    void run() {
        // The bound ends the test if a reader keeps asking for ever.
        for (int i = 0; i < 10'000 && !pending.empty(); ++i) {
            // Taken off the queue before it runs, because the completion usually asks again and
            // adds to the queue.
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
    }
};

// Its callbacks point to this object, so it must outlive the run of the connection.
struct Pulled {
    std::vector<std::pair<StreamHeader, Bytes>> messages;
    std::vector<MessageReader::End> ends;
    std::size_t bytes = 0;

    MessageReader::Callbacks callbacks() {
        return {nullptr, [this](std::size_t n) { bytes += n; },
                [this](const StreamHeader& h, Bytes p) { messages.emplace_back(h, std::move(p)); },
                [this](const MessageReader::End& e) { ends.push_back(e); }};
    }
};

} // namespace

TEST(MessageReader, LimitsAreInclusivePerKind) {
    struct Case {
        StreamMessageKind kind;
        std::uint32_t length;
        bool accepted;
    };
    // Lengths come in pairs around each limit: 33,554,432 is 32 MiB for video frames and 4,194,304
    // is 4 MiB for the rest, unknown kinds included. The limit itself is accepted and one byte
    // more is not.
    const Case cases[] = {
        {StreamMessageKind::frame, 33'554'432, true},           {StreamMessageKind::frame, 33'554'433, false},
        {StreamMessageKind::toviColorFrame, 33'554'433, false}, {StreamMessageKind::toviMotionFrame, 33'554'432, true},
        {StreamMessageKind::windowList, 4'194'304, true},       {StreamMessageKind::windowList, 4'194'305, false},
        {StreamMessageKind::unknown, 4'194'305, false},         {StreamMessageKind::pong, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.kind)) + " " + std::to_string(c.length));
        // Pushed: only the header is given, so an accepted one waits for its body.
        MessageReader pushed;
        int delivered = 0;
        EXPECT_EQ(pushed.feed(headerOf(c.kind, c.length), [&](const auto&) { ++delivered; }), c.accepted);
        EXPECT_EQ(pushed.refused().has_value(), !c.accepted);
        // A message without a payload is complete with its header, so it is delivered at once.
        EXPECT_EQ(delivered, c.length == 0 ? 1 : 0);
        // Pulled: a refused header ends reading with `tooBig` before any body read.
        FakeConnection connection;
        connection.stream = headerOf(c.kind, c.length);
        connection.endWithLastBytes = false;
        Pulled pulled;
        MessageReader::start(connection.receive(), pulled.callbacks());
        connection.run();
        // An accepted header is followed by the end of the stream here, which other tests cover.
        if (c.accepted) continue;
        ASSERT_EQ(pulled.ends.size(), 1u);
        ASSERT_TRUE(std::holds_alternative<MessageReader::TooBig>(pulled.ends[0]));
        EXPECT_EQ(std::get<MessageReader::TooBig>(pulled.ends[0]).header.payloadLength, c.length);
        // A single receive, the header's, shows that no body was asked for.
        EXPECT_EQ(connection.asked.size(), 1u);
    }
    // One figure for every kind, as the pairing exchange uses.
    MessageReader flat(MessageReader::Limit::of(4096));
    // The fixed limit replaces the larger one a frame would have.
    EXPECT_FALSE(flat.feed(headerOf(StreamMessageKind::frame, 4097), [](const auto&) {}));
}

TEST(MessageReader, PushedBytesSplitAnywhereGiveTheSameMessages) {
    Bytes stream = frameOf(StreamMessageKind::windowList, 300, 1);
    const Bytes empty = frameOf(StreamMessageKind::toviKeyframe, 0);
    const Bytes big = frameOf(StreamMessageKind::frame, 70'000, 2);
    stream.insert(stream.end(), empty.begin(), empty.end());
    stream.insert(stream.end(), big.begin(), big.end());
    stream.push_back(200); // an unnamed kind byte starts the next header
    // A step of 1 splits headers and bodies everywhere, 13 falls one byte short of a header, and
    // the last gives the whole stream in one call.
    for (const std::size_t step : {std::size_t(1), std::size_t(5), std::size_t(13), std::size_t(4096), stream.size()}) {
        SCOPED_TRACE(step);
        MessageReader reader;
        std::vector<std::pair<StreamHeader, Bytes>> out;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            const auto piece = ByteView(stream).subspan(at, std::min(step, stream.size() - at));
            // The payload is a view, so it is copied here to be kept beyond the callback.
            ASSERT_TRUE(reader.feed(piece, [&](const MessageReader::Message& m) {
                out.emplace_back(m.header, Bytes(m.payload.begin(), m.payload.end()));
            }));
        }
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].first.kind, StreamMessageKind::windowList);
        EXPECT_EQ(out[0].second, Bytes(300, 1));
        EXPECT_EQ(out[0].first.timestamp, 1'766'000'000.5);
        EXPECT_TRUE(out[1].second.empty());
        EXPECT_EQ(out[2].second, Bytes(70'000, 2));
        // The unnamed byte's header is still waiting; it reads as `unknown` with the byte kept.
        std::optional<std::uint8_t> kindByte;
        // Leaves out the ping header's own kind byte. The 13 bytes that remain complete the header
        // begun by the waiting 200, with a length of zero, so the message is delivered straight
        // away.
        reader.feed(ByteView(headerOf(StreamMessageKind::ping, 0)).subspan(1),
                    [&](const MessageReader::Message& m) { kindByte = m.kindByte; });
        EXPECT_EQ(kindByte, 200);
    }
}

TEST(MessageReader, PushedWholeMessagesAreViewsIntoTheGivenBytes) {
    const Bytes stream = frameOf(StreamMessageKind::frame, 1000);
    MessageReader reader;
    const std::uint8_t* at = nullptr;
    // The message lies whole in one piece, so its payload starts 14 bytes into `stream` and
    // nothing is copied. Such a view is good only as long as the bytes given to feed.
    reader.feed(stream, [&](const MessageReader::Message& m) { at = m.payload.data(); });
    EXPECT_EQ(at, stream.data() + StreamMessage::headerLength);
}

TEST(MessageReader, PulledBodyArrivesInPiecesAndIsDeliveredOnceWhole) {
    FakeConnection connection;
    connection.stream = frameOf(StreamMessageKind::frame, 1 << 20, 7);
    // The body has 1,048,576 bytes, so at 300,000 a time it takes at least four receives.
    connection.piece = 300'000;
    connection.endWithLastBytes = false;
    Pulled pulled;
    const std::uint8_t* gathered = nullptr;
    auto callbacks = pulled.callbacks();
    callbacks.onMessage = [&](const StreamHeader& h, Bytes p) {
        gathered = p.data();
        pulled.messages.emplace_back(h, std::move(p));
    };
    MessageReader::start(connection.receive(), callbacks);
    connection.run();
    ASSERT_EQ(pulled.messages.size(), 1u);
    EXPECT_EQ(pulled.messages[0].second, Bytes(1 << 20, 7));
    EXPECT_EQ(pulled.messages[0].second.data(), gathered) << "the gathered buffer is handed over, not copied";
    // The count covers headers as well as payloads.
    EXPECT_EQ(pulled.bytes, connection.stream.size());
    // One receive for the header, four or more for the body and one that finds the end.
    ASSERT_GE(connection.asked.size(), 5u);
    // A header first, then the body's rest a step at least; never more than a piece at a time.
    EXPECT_EQ(connection.asked[0], std::make_pair(std::size_t(14), std::size_t(14)));
    // Leaves out the first and last receive, which ask for headers.
    for (std::size_t i = 1; i + 1 < connection.asked.size(); ++i) {
        EXPECT_LE(connection.asked[i].first, MessageReader::progressStep);
        EXPECT_LE(connection.asked[i].second, MessageReader::pieceLimit);
    }
    // Then the next header is asked for, and the orderly end reported.
    EXPECT_EQ(connection.asked.back(), std::make_pair(std::size_t(14), std::size_t(14)));
    ASSERT_EQ(pulled.ends.size(), 1u);
    EXPECT_FALSE(std::get<MessageReader::Closed>(pulled.ends[0]).error);
}

TEST(MessageReader, PulledEndsAtTheClose) {
    struct Case {
        const char* what;
        std::size_t cut; // bytes of the stream before the close
        std::size_t messages;
    };
    Bytes stream = frameOf(StreamMessageKind::pong, 0);
    const Bytes body = frameOf(StreamMessageKind::macMenu, 5000);
    stream.insert(stream.end(), body.begin(), body.end());
    // The first message is a bare 14-byte header. A cut at 20 leaves six bytes of the second
    // header, a cut at 128 leaves 100 of its 5,000 body bytes, and the full stream closes together
    // with the last byte.
    const Case cases[] = {
        {"inside a header", 20, 1},
        {"inside a body", 14 + 14 + 100, 1},
        {"with the last body byte", stream.size(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeConnection connection;
        connection.stream.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(c.cut));
        connection.error = NetworkError::posix(104);
        Pulled pulled;
        MessageReader::start(connection.receive(), pulled.callbacks());
        connection.run();
        // Bytes that arrive with the close still count: a message they complete is delivered,
        // while an unfinished one is dropped.
        EXPECT_EQ(pulled.messages.size(), c.messages);
        ASSERT_EQ(pulled.ends.size(), 1u);
        // The connection's error must reach the end unchanged, wherever the cut was.
        EXPECT_EQ(std::get<MessageReader::Closed>(pulled.ends[0]).error, NetworkError::posix(104));
    }
}

TEST(MessageReader, PulledStopsSilentlyOnceNoLongerRead) {
    FakeConnection connection;
    connection.stream = frameOf(StreamMessageKind::pong, 8);
    const Bytes second = frameOf(StreamMessageKind::pong, 8);
    connection.stream.insert(connection.stream.end(), second.begin(), second.end());
    Pulled pulled;
    bool reads = true;
    auto callbacks = pulled.callbacks();
    // Asked by the reader before it goes on. Once it answers false, reading stops without
    // reporting an end.
    callbacks.stillReads = [&] { return reads; };
    callbacks.onMessage = [&](const StreamHeader& h, Bytes p) {
        pulled.messages.emplace_back(h, std::move(p));
        // Switched off inside the callback, so the reader must ask again after delivering and not
        // rely on an earlier answer.
        reads = false;
    };
    MessageReader::start(connection.receive(), callbacks);
    connection.run();
    EXPECT_EQ(pulled.messages.size(), 1u);
    EXPECT_TRUE(pulled.ends.empty());
    EXPECT_TRUE(connection.pending.empty()); // nothing left pending: the reader is gone
    // Both frames are 22 bytes long, so an offset of one frame's size means that just the first
    // was taken.
    EXPECT_EQ(connection.offset, second.size()) << "the second message is still on the connection";
}

TEST(MessageReader, PulledAheadOneReceivePerWholeMessageWhateverTheSplit) {
    // Three messages (one empty); each split of the stream gives the same messages, whole ones
    // that lie inside one receive cost no further receive, and the close after them still ends.
    Bytes stream;
    for (const auto& frame : {frameOf(StreamMessageKind::toviFile, 100'000, 1), frameOf(StreamMessageKind::pong, 0),
                              frameOf(StreamMessageKind::toviFile, 5, 2)})
        stream.insert(stream.end(), frame.begin(), frame.end());
    // 13 is less than a header, 14 exactly one, 4096 splits the big body, and SIZE_MAX leaves the
    // size of a receive to the reader.
    for (const std::size_t piece : {std::size_t(13), std::size_t(14), std::size_t(4096), SIZE_MAX}) {
        FakeConnection connection;
        connection.stream = stream;
        connection.piece = piece;
        std::vector<std::pair<StreamMessageKind, Bytes>> got;
        std::vector<MessageReader::End> ends;
        // The last argument turns on reading ahead, where a receive may bring more than the header
        // it asks for. The first two callbacks are left null, so the reader must work without
        // them.
        MessageReader::Callbacks callbacks{nullptr, nullptr,
                                           [&](const StreamHeader& h, Bytes p) { got.emplace_back(h.kind, std::move(p)); },
                                           [&](const MessageReader::End& e) { ends.push_back(e); }, true};
        MessageReader::start(connection.receive(), std::move(callbacks));
        connection.run();
        ASSERT_EQ(got.size(), 3u) << piece;
        EXPECT_EQ(got[0].second, Bytes(100'000, 1));
        EXPECT_EQ(got[1].first, StreamMessageKind::pong);
        EXPECT_TRUE(got[1].second.empty());
        EXPECT_EQ(got[2].second, Bytes(5, 2));
        ASSERT_EQ(ends.size(), 1u) << piece;
        EXPECT_TRUE(std::holds_alternative<MessageReader::Closed>(ends[0]));
        if (piece == SIZE_MAX) {
            // The first receive asks for a header and takes up to a piece: the big body needs one more.
            EXPECT_EQ(connection.asked.front().first, StreamMessage::headerLength);
            // Asking separately for three headers and two bodies would take five receives before
            // the close.
            EXPECT_LE(connection.asked.size(), 3u);
        }
    }
    // A header above its limit ends the reading before its body.
    FakeConnection big;
    // The close arrives together with this header, yet the end must be reported as too big and not
    // as closed.
    big.stream = headerOf(StreamMessageKind::windowList, 4'194'305);
    std::vector<MessageReader::End> ends;
    // FAIL returns from the function it stands in, which works here because the lambda returns
    // nothing.
    MessageReader::Callbacks callbacks{nullptr, nullptr, [](const StreamHeader&, Bytes) { FAIL(); },
                                       [&](const MessageReader::End& e) { ends.push_back(e); }, true};
    MessageReader::start(big.receive(), std::move(callbacks));
    big.run();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<MessageReader::TooBig>(ends[0]));
}
