#pragma once

// The record of what the host received: one JSON object per line, written and flushed as each
// message arrives, so a test can read it while the session runs.
//
//   {"connection":1,"kind":"viewport","byte":9,"timestamp":1766102400.25,"receivedAt":1766102400.26,
//    "keyframe":false,"length":37,"payload":{"width":390.0,"height":844.0,"scale":3.0}}
//
// "payload" is the message as the library's own record reads it, written back by the library's
// encoder; a JSON kind whose payload does not decode gets "undecodable":true instead. The content
// of file-channel chunks and call frames is left out, with its length under "omitted". Binary
// payloads get "value" when they are one byte long and "bytes" (standard Base64) when they are
// at most 64 bytes long; longer ones only their "length". What a client may not send (a payload
// over its 1 MiB limit, a kind only the host sends) gets an error line instead (`writeError`).

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "tovi/core/StreamMessage.h"
#include "tovi/core/Wire.h"

namespace tovi::testhost {

// The fields that describe one payload: "payload" (and "omitted"), "undecodable", "value" or "bytes".
Json describePayload(StreamMessageKind kind, ByteView payload);

class MessageRecord {
public:
    // Opens (and truncates) the file; nothing when it cannot be written, with the reason in `error`.
    static std::unique_ptr<MessageRecord> open(const std::string& path, std::string& error);
    ~MessageRecord();
    MessageRecord(const MessageRecord&) = delete;
    MessageRecord& operator=(const MessageRecord&) = delete;

    // One line for one message (`kindByte` as it came, also for kinds read as unknown); safe from
    // any thread.
    void write(int connection, std::uint8_t kindByte, const StreamHeader& header, ByteView payload, double receivedAt);

    // One line for a breach of what a client may send, in place of the message's line:
    //   {"connection":1,"error":"a client does not send windowList","kind":"windowList","byte":2,
    //    "timestamp":…,"receivedAt":…,"length":37}
    // Safe from any thread.
    void writeError(int connection, const std::string& error, std::uint8_t kindByte, const StreamHeader& header,
                    double receivedAt);
    static std::string errorLine(int connection, const std::string& error, std::uint8_t kindByte,
                                 const StreamHeader& header, double receivedAt);

    // The line `write` would write.
    static std::string line(int connection, std::uint8_t kindByte, const StreamHeader& header, ByteView payload,
                            double receivedAt);

private:
    void append(const std::string& line);
    explicit MessageRecord(std::FILE* file) : file_(file) {}
    std::mutex mutex_;
    std::FILE* file_;
};

} // namespace tovi::testhost
