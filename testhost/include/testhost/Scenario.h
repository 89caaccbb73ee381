#pragma once

// A scripted Mac: timed actions read from a JSON file, so a test states in one place what the
// host does during each session. The format (also in `tovi-testhost --help`):
//
//   {"from": "hello",                 optional: times count from the client's hello (default)
//                                     or from the connection ("connection")
//    "actions": [
//      {"at": 0.5, "send": "macPointer", "base64": "AAAA"},     any kind by name; payload one of
//      {"at": 0.5, "send": "appList", "json": [ ... ]},          "json" (any JSON value, written
//      {"at": 0.6, "send": "toviHDRState", "byte": 1},           compactly), "base64", "text",
//      {"at": 0.7, "send": "toviPencil"},                        "byte" (0..255) or none (empty);
//      {"at": 0.8, "send": "frame", "base64": "…", "keyframe": true},  optional header flag
//      {"at": 0.9, "send": 200, "fill": 1048577},    a kind by its byte (any 0..255, named or not);
//                                                    "fill": N bytes of a pattern as the payload
//      {"at": 1, "send": "macMenu", "json": {…}, "repeat": 2000, "every": 0.001},  N copies, S s apart
//      {"at": 1, "windows": [{"id": 7, "title": "…", "appName": "…", "bundleID": "…",
//                             "width": 800, "height": 600}]},     the window list becomes this
//                                                                  (and is sent)
//      {"at": 2, "silent": true},        send nothing more (false: speak again)
//      {"at": 3, "goodbye": {"reason": "update", "message": "…", "minimumVersion": "2.0",
//                            "reconnect": false}},               then the connection closes
//      {"at": 3, "offer": ["/path/a.txt"]},   the host offers files or a folder on the file
//                                              channel (several paths: a batch)
//      {"at": 3, "chat": "hello"},             a chat message on the file channel
//      {"at": 3, "withdraw": true},            the host cancels the file channel's transfer (its
//                                              pending offer included), telling the device
//      {"at": 3, "call": "join"},              the host invites to the call ("leave": it ends it);
//                                              a device's invitation is answered without a cue
//      {"at": 3, "pasteboard": {"text": "…", "types": ["public.utf8-plain-text"]}},
//                                  a copy on the Mac (types default to plain text); subscribed
//                                  devices get it unless the Mac side's clipboard rules skip it
//      {"at": 3, "pasteboard": {"image": "/path/picture.png"}},   a picture copied on the Mac
//                                  (PNG or JPEG; types default to its kind); devices that
//                                  subscribed to pictures get it
//      {"at": 3, "annotations": {"marks": [ToviInkMark…], "session": "UUID"}},  the Mac opens an
//                                  annotation session (snapshot; marks and session optional) and
//                                  from then on applies and echoes the client's packets
//      {"at": 3, "mark": {"id": "UUID", "tool": "pen", "ink": "blue", "points": [[0.1, 0.2]],
//                         "text": ""}},   the Mac draws a mark of its own in the open session
//      {"at": 4, "drop": true}           close without a goodbye
//    ]}
//
// An action may also carry "from" to override the file's. Actions at the same time run in the
// order written.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tovi/annotation/ToviInkMark.h"
#include "tovi/color/ToviClipboardImage.h"
#include "tovi/core/Bytes.h"
#include "tovi/core/StreamMessageKind.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/session/WindowInfo.h"

namespace tovi::testhost {

struct ScenarioAction {
    struct Send {
        StreamMessageKind kind = StreamMessageKind::unknown;
        Bytes payload;
        bool keyframe = false;
        int repeat = 1;     // copies sent
        double every = 0;   // seconds between copies
    };
    struct Silent {
        bool silent = true;
    };
    struct Drop {};
    struct Windows {
        std::vector<WindowInfo> windows;
    };
    struct Offer {
        std::vector<std::string> paths; // one file or folder, or several as a batch
    };
    struct Chat {
        std::string text;
    };
    struct Withdraw {};
    struct Call {
        bool join = true; // else leave
    };
    struct Copy {
        std::vector<std::string> types;
        std::optional<std::string> text;
        std::optional<ToviClipboardImage::Image> image; // read from the scenario's "image" file
    };

    struct Annotate {
        std::optional<Uuid> session; // a fresh one when absent
        std::vector<ToviInkMark> marks;
    };
    struct Mark {
        ToviInkMark mark;
    };

    double at = 0;               // seconds
    bool fromConnection = false; // else from the hello
    std::variant<Drop, Send, Silent, Goodbye, Windows, Offer, Chat, Copy, Withdraw, Call, Annotate, Mark> what;
};

struct Scenario {
    std::vector<ScenarioAction> actions;

    // Nothing, with the reason (naming the action), when the text is not a scenario.
    static std::optional<Scenario> parse(const std::string& text, std::string& error);
    static std::optional<Scenario> load(const std::string& path, std::string& error);
};

} // namespace tovi::testhost
