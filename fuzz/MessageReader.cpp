// Peer bytes into the message reader, driven both ways over the same stream: pushed in chunks and
// pulled through a connection that hands out pieces of a given size. Both cut the same messages,
// each as long as its header says and within the limit; a refused header ends both; pulling ends
// exactly once.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "tovi/session/MessageReader.h"

using namespace tovi;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

using Messages = std::vector<std::pair<StreamHeader, Bytes>>;

// Headers compared by their timestamp's bits: a NaN timestamp is as sent, and equals itself.
bool same(const StreamHeader& a, const StreamHeader& b) {
    return a.kind == b.kind && std::bit_cast<std::uint64_t>(a.timestamp) == std::bit_cast<std::uint64_t>(b.timestamp) &&
           a.isKeyframe == b.isKeyframe && a.payloadLength == b.payloadLength;
}

bool same(const Messages& a, const Messages& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return same(x.first, y.first) && x.second == y.second; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Byte 0 picks the limit (and, by its second bit, whether pulling reads ahead), byte 1 the
    // size of the pieces; the stream follows.
    const auto limit = data[0] % 2 == 0 ? MessageReader::Limit::perKind() : MessageReader::Limit::of(data[0] * 16);
    const std::size_t piece = 1 + data[1];
    const ByteView stream(data + 2, size - 2);

    Messages pushed;
    MessageReader reader(limit);
    bool refused = false;
    for (std::size_t at = 0; at < stream.size() && !refused; at += piece) {
        const auto chunk = stream.subspan(at, std::min(piece, stream.size() - at));
        refused = !reader.feed(chunk, [&](const MessageReader::Message& m) {
            check(m.payload.size() == static_cast<std::size_t>(m.header.payloadLength));
            check(m.header.payloadLength <= limit(m.header.kind));
            check(streamMessageKind(m.kindByte).value_or(StreamMessageKind::unknown) == m.header.kind);
            pushed.emplace_back(m.header, Bytes(m.payload.begin(), m.payload.end()));
        });
    }
    check(refused == reader.refused().has_value());

    Messages pulled;
    std::vector<MessageReader::End> ends;
    std::size_t offset = 0;
    std::deque<std::function<void()>> pending;
    MessageReader::Receive receive = [&](std::size_t minimum, std::size_t maximum,
                                         MessageReader::ReceiveCompletion done) {
        check(minimum >= 1 && minimum <= maximum && maximum <= std::max(MessageReader::pieceLimit, std::size_t{14}));
        const auto take = std::min({maximum, stream.size() - offset, std::max(minimum, piece)});
        Bytes content(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                      stream.begin() + static_cast<std::ptrdiff_t>(offset + take));
        offset += take;
        const bool atEnd = offset == stream.size();
        pending.push_back([done, content = std::move(content), atEnd]() mutable {
            done(std::move(content), atEnd, std::nullopt);
        });
    };
    MessageReader::Callbacks callbacks;
    callbacks.onMessage = [&](const StreamHeader& header, Bytes payload) {
        pulled.emplace_back(header, std::move(payload));
    };
    callbacks.onEnd = [&](const MessageReader::End& end) { ends.push_back(end); };
    callbacks.readAhead = (data[0] & 2) != 0;
    MessageReader::start(std::move(receive), std::move(callbacks), limit);
    for (std::size_t i = 0; i <= stream.size() + 2 && !pending.empty(); ++i) {
        auto next = std::move(pending.front());
        pending.pop_front();
        next();
    }
    check(pending.empty() && ends.size() == 1);
    check(same(pulled, pushed));
    const auto* tooBig = std::get_if<MessageReader::TooBig>(&ends.front());
    check((tooBig != nullptr) == refused);
    if (tooBig) check(same(tooBig->header, *reader.refused()));
    return 0;
}
