/*
 * Records received messages as JSON, one object to a line. line() sets the common fields and
 * merges in what describePayload() makes of the payload: kinds in the readers table are decoded
 * through the library's records, and others are given as raw values where short. Messages and
 * errors both end in append(), which writes under a mutex so that lines from different threads do
 * not mix.
 */
#include "testhost/MessageRecord.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include "tovi/color/ToviClipboardImage.h"
#include "tovi/core/Base64.h"
#include "tovi/session/KindRecords.h"

namespace tovi::testhost {
namespace {

using Reader = std::function<std::optional<Json>(ByteView)>;

// Where a reader leaves the length of content it kept out of the record.
constexpr const char* omittedKey = " omitted";

// Reads a payload through the library's record `T` and writes it back with the library's encoder.
template <typename T>
Reader through() {
    // The record shows what the library understood, not the text as sent. A payload that does not
    // decode gives nullopt, which describePayload() turns into "undecodable".
    return [](ByteView payload) -> std::optional<Json> {
        const auto record = Wire::decode<T>(payload);
        if (!record) return std::nullopt;
        return Wire::toJson(*record);
    };
}

// The JSON kinds a client sends, each with its record from the table of kinds.
const std::map<StreamMessageKind, Reader>& readers() {
    // Built once, on the first call, which the language guards against concurrent callers;
    // afterwards the table is only read.
    static const std::map<StreamMessageKind, Reader> table = [] {
        std::map<StreamMessageKind, Reader> out;
        KindRecords::forEach<KindRecords::FromClient>(
            [&](auto entry) { out[entry.kind] = through<typename decltype(entry)::type>(); });
        // Assigned after the loop, so it replaces any plain reader the loop may have set for this
        // kind.
        out[StreamMessageKind::toviFile] = [](ByteView payload) -> std::optional<Json> {
            auto packet = ToviFileChannelPacket::decode(payload); // with the channel's own checks
            if (!packet) return std::nullopt;
            // Chunks and call frames stay out of the record; their length is kept, and a call
            // frame's type byte.
            const bool carries = packet->bytes.has_value();
            const std::size_t length = carries ? packet->bytes->size() : 0;
            const bool callFrame = carries && length > 0 && packet->kind == ToviFilePacketKind::call;
            // The type byte must be read before the reset below, which removes the content so that
            // it does not reach the JSON.
            const int frameType = callFrame ? (*packet->bytes)[0] : 0;
            packet->bytes.reset();
            auto json = Wire::toJson(*packet);
            if (json && carries) (*json)[omittedKey] = length;
            if (json && callFrame) (*json)["callFrame"] = frameType;
            return json;
        };
        return out;
    }();
    return table;
}

} // namespace

// A kind in the table gives either "payload" or "undecodable". Any other kind gives "value",
// "bytes" and "image" as far as they apply, which may be none, leaving an empty object.
Json describePayload(StreamMessageKind kind, ByteView payload) {
    Json out = Json::object();
    const auto& table = readers();
    if (const auto reader = table.find(kind); reader != table.end()) {
        if (auto json = reader->second(payload)) {
            if (json->is_object() && json->contains(omittedKey)) {
                out["omitted"] = {{"bytes", (*json)[omittedKey]}};
                // The length moves out of the payload to stand beside it: 5000 bytes left out
                // become "omitted" with "bytes" 5000, and the helper key is gone from the payload.
                json->erase(omittedKey);
            }
            out["payload"] = std::move(*json);
        } else {
            out["undecodable"] = true;
        }
        return out;
    }
    // A single byte appears twice: 7 gives the value 7 and, from the next line, the bytes "Bw==".
    // Above 64 bytes only the length set by line() remains, except for pictures.
    if (payload.size() == 1) out["value"] = payload[0];
    if (!payload.empty() && payload.size() <= 64) out["bytes"] = Base64::encode(payload);
    if (kind == StreamMessageKind::toviClipboardImage && payload.size() > 1) {
        // A clipboard picture is kept whole, so a test can compare what the Mac took.
        const auto format = ToviClipboardImage::format(payload[0]);
        // The first byte names the format and the rest is the picture. An unknown format gives an
        // empty name, but the data is still recorded.
        out["image"] = {{"format", format ? std::string(ToviClipboardImage::utTypeIdentifier(*format)) : std::string()},
                        {"base64", Base64::encode(payload.subspan(1))}};
    }
    return out;
}

std::string MessageRecord::line(int connection, std::uint8_t kindByte, const StreamHeader& header, ByteView payload,
                                double receivedAt) {
    Json entry = {{"connection", connection}, {"kind", std::string(name(header.kind))},
                  {"byte", kindByte},         {"timestamp", header.timestamp},
                  {"receivedAt", receivedAt}, {"keyframe", header.isKeyframe},
                  {"length", payload.size()}};
    // update() overwrites keys of the same name, so describePayload() must not use one of the
    // common fields above.
    entry.update(describePayload(header.kind, payload));
    // An indent of -1 keeps the object on one line, and the replace handler swaps invalid UTF-8
    // from a peer for a substitute character where the default would throw.
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::unique_ptr<MessageRecord> MessageRecord::open(const std::string& path, std::string& error) {
    // Mode "w" empties a record left at this path by an earlier run.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<MessageRecord>(new MessageRecord(file));
}

MessageRecord::~MessageRecord() {
    std::fclose(file_);
}

void MessageRecord::write(int connection, std::uint8_t kindByte, const StreamHeader& header, ByteView payload,
                          double receivedAt) {
    append(line(connection, kindByte, header, payload, receivedAt));
}

// The length here is the one the header claims, whereas line() gives the size of the payload it
// holds.
std::string MessageRecord::errorLine(int connection, const std::string& error, std::uint8_t kindByte,
                                     const StreamHeader& header, double receivedAt) {
    const Json entry = {{"connection", connection},
                        {"error", error},
                        {"kind", std::string(name(header.kind))},
                        {"byte", kindByte},
                        {"timestamp", header.timestamp},
                        {"receivedAt", receivedAt},
                        {"length", header.payloadLength}};
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void MessageRecord::writeError(int connection, const std::string& error, std::uint8_t kindByte,
                               const StreamHeader& header, double receivedAt) {
    append(errorLine(connection, error, kindByte, header, receivedAt));
}

void MessageRecord::append(const std::string& line) {
    const std::string text = line + "\n";
    const std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), file_);
    // Flushed after each line, so a reader sees it while the host is still running.
    std::fflush(file_);
}

} // namespace tovi::testhost
