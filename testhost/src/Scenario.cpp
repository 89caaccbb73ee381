/*
 * Turns a JSON scenario into a list of timed actions, refusing the whole text at the first
 * mistake. load() reads a file and hands its text to parse(), which checks the top level and
 * passes each entry of the list to parseAction(). The reason for a refusal travels up in one
 * string, and the outer layers put the place in front, as in "path: action 3: reason". Actions
 * keep the order of the text; nothing here sorts them by time.
 */
#include "testhost/Scenario.h"

#include <fstream>
#include <sstream>

#include "tovi/core/Base64.h"
#include "tovi/core/Wire.h"

namespace tovi::testhost {
namespace {

// 67,108,864 bytes, checked before the payload is resized, so it bounds what one "fill" can
// allocate.
constexpr std::int64_t maxFill = 64 << 20;
constexpr std::int64_t maxRepeat = 100'000;

// Looks the text up in the table of kinds. The kind unknown is refused even under its own name,
// and nullopt covers both that and a name not in the table.
std::optional<StreamMessageKind> kindNamed(const std::string& text) {
    for (const auto kind : allStreamMessageKinds) {
        if (name(kind) == text && kind != StreamMessageKind::unknown) return kind;
    }
    return std::nullopt;
}

// One action; false with the reason in `error`.
bool parseAction(const Json& in, bool fileFromConnection, ScenarioAction& out, std::string& error) {
    // The comma operator stores the reason and then yields false; the refusals below have the same
    // form.
    if (!in.is_object()) return error = "not an object", false;
    const auto at = in.find("at");
    if (at == in.end() || !at->is_number() || at->get<double>() < 0) return error = "\"at\" must be seconds, 0 or more", false;
    out.at = at->get<double>();
    // The file's "from" is the default, and the action's own "from" just below overrides it.
    out.fromConnection = fileFromConnection;
    if (const auto from = in.find("from"); from != in.end()) {
        if (*from != "hello" && *from != "connection") return error = "\"from\" is \"hello\" or \"connection\"", false;
        out.fromConnection = *from == "connection";
    }
    // The first key found in the order of this chain decides the action: an entry with both "send"
    // and "chat" is a send, and its "chat" is ignored.
    if (const auto send = in.find("send"); send != in.end()) {
        ScenarioAction::Send s;
        // A number sends that byte as the kind, so bytes the table does not name can be sent too.
        const auto kind = send->is_string() ? kindNamed(send->get<std::string>())
                          : send->is_number_integer() && *send >= 0 && *send <= 255
                              ? std::optional(static_cast<StreamMessageKind>(send->get<int>()))
                              : std::nullopt;
        if (!kind) return error = "\"send\" names no kind", false;
        s.kind = *kind;
        // Counts the payload keys present. A later branch overwrites what an earlier one stored,
        // which does not matter because a count above 1 is refused below. With no such key the
        // payload stays empty, and that is accepted.
        int payloads = 0;
        if (const auto json = in.find("json"); json != in.end()) {
            // dump() writes the parsed value again in compact form, so the bytes sent do not keep
            // the spacing of the scenario file.
            s.payload = toBytes(json->dump());
            ++payloads;
        }
        if (const auto base64 = in.find("base64"); base64 != in.end()) {
            // A value that is not a string takes the same way out as text that does not decode.
            const auto bytes = base64->is_string() ? Base64::decode(base64->get<std::string>()) : std::nullopt;
            if (!bytes) return error = "\"base64\" is not standard Base64", false;
            s.payload = *bytes;
            ++payloads;
        }
        if (const auto text = in.find("text"); text != in.end()) {
            if (!text->is_string()) return error = "\"text\" must be a string", false;
            s.payload = toBytes(text->get<std::string>());
            ++payloads;
        }
        if (const auto byte = in.find("byte"); byte != in.end()) {
            if (!byte->is_number_integer() || *byte < 0 || *byte > 255) return error = "\"byte\" must be 0 to 255", false;
            s.payload = Bytes{static_cast<std::uint8_t>(byte->get<int>())};
            ++payloads;
        }
        if (const auto fill = in.find("fill"); fill != in.end()) {
            if (!fill->is_number_integer() || *fill < 0 || *fill > maxFill) return error = "\"fill\" must be 0 to 64 MiB", false;
            s.payload.resize(fill->get<std::size_t>());
            // A pattern that is the same on each run, so a receiver can check it. The product
            // comes before the shift and the low eight bits are kept: i = 100 gives 13100 >> 3 =
            // 1637, stored as 101.
            for (std::size_t i = 0; i < s.payload.size(); ++i) s.payload[i] = static_cast<std::uint8_t>(i * 131 >> 3);
            ++payloads;
        }
        if (payloads > 1) return error = "give one of \"json\", \"base64\", \"text\", \"byte\" and \"fill\"", false;
        if (const auto repeat = in.find("repeat"); repeat != in.end()) {
            // The range is checked on the JSON value before get<int>(), so the conversion cannot
            // overflow.
            if (!repeat->is_number_integer() || *repeat < 1 || *repeat > maxRepeat) return error = "\"repeat\" must be 1 to 100000", false;
            s.repeat = repeat->get<int>();
        }
        if (const auto every = in.find("every"); every != in.end()) {
            if (!every->is_number() || *every < 0) return error = "\"every\" must be seconds, 0 or more", false;
            s.every = every->get<double>();
        }
        // Only a literal true sets it; another type counts as false and is not reported as an
        // error.
        if (const auto key = in.find("keyframe"); key != in.end()) s.keyframe = key->is_boolean() && key->get<bool>();
        out.what = std::move(s);
    } else if (const auto silent = in.find("silent"); silent != in.end()) {
        if (!silent->is_boolean()) return error = "\"silent\" must be true or false", false;
        out.what = ScenarioAction::Silent{silent->get<bool>()};
    } else if (in.contains("drop")) {
        // The key alone is enough and its value is not read, so "drop": false drops too.
        // "withdraw" below works the same way.
        out.what = ScenarioAction::Drop{};
    } else if (const auto goodbye = in.find("goodbye"); goodbye != in.end()) {
        auto decoded = Wire::fromJson<Goodbye>(*goodbye);
        if (!decoded) return error = "\"goodbye\" needs a \"reason\"", false;
        out.what = std::move(*decoded);
    } else if (const auto windows = in.find("windows"); windows != in.end()) {
        auto decoded = Wire::fromJson<std::vector<WindowInfo>>(*windows);
        if (!decoded) return error = "\"windows\" must be a list of windows", false;
        out.what = ScenarioAction::Windows{std::move(*decoded)};
    } else if (const auto offer = in.find("offer"); offer != in.end()) {
        auto paths = Wire::fromJson<std::vector<std::string>>(*offer);
        // An empty list is refused here, whereas "windows" above accepts one.
        if (!paths || paths->empty()) return error = "\"offer\" must be a list of paths", false;
        out.what = ScenarioAction::Offer{std::move(*paths)};
    } else if (const auto chat = in.find("chat"); chat != in.end()) {
        if (!chat->is_string()) return error = "\"chat\" must be a string", false;
        out.what = ScenarioAction::Chat{chat->get<std::string>()};
    } else if (in.contains("withdraw")) {
        out.what = ScenarioAction::Withdraw{};
    } else if (const auto call = in.find("call"); call != in.end()) {
        if (!call->is_string() || (*call != "join" && *call != "leave"))
            return error = "\"call\" must be \"join\" or \"leave\"", false;
        out.what = ScenarioAction::Call{*call == "join"};
    } else if (const auto copy = in.find("pasteboard"); copy != in.end()) {
        if (!copy->is_object()) return error = "\"pasteboard\" must be an object", false;
        ScenarioAction::Copy c;
        // The type announced when neither "types" nor "image" gives another.
        c.types = {"public.utf8-plain-text"};
        if (const auto types = copy->find("types"); types != copy->end()) {
            auto list = Wire::fromJson<std::vector<std::string>>(*types);
            if (!list) return error = "\"pasteboard\" types must be a list of strings", false;
            c.types = std::move(*list);
        }
        if (const auto text = copy->find("text"); text != copy->end()) {
            if (!text->is_string()) return error = "\"pasteboard\" text must be a string", false;
            c.text = text->get<std::string>();
        }
        if (const auto image = copy->find("image"); image != copy->end()) {
            // A PNG or JPEG file: a picture copied on the Mac (types default to its kind).
            if (!image->is_string()) return error = "\"pasteboard\" image must be a file name", false;
            // A relative name is taken from the process's working directory, not from the
            // scenario's folder. A file that cannot be opened yields no bytes, and the format
            // check below then judges those.
            std::ifstream file(image->get<std::string>(), std::ios::binary);
            const Bytes bytes{std::istreambuf_iterator<char>(file), {}};
            using ToviClipboardImage::Format;
            // The content decides the format, not the file's extension; PNG is tried first.
            const auto format = ToviClipboardImage::isValidImageBytes(bytes, Format::png)    ? std::optional(Format::png)
                                : ToviClipboardImage::isValidImageBytes(bytes, Format::jpeg) ? std::optional(Format::jpeg)
                                                                                             : std::nullopt;
            if (!format) return error = "\"pasteboard\" image is not a PNG or JPEG file", false;
            c.image = ToviClipboardImage::Image{*format, bytes};
            // Types listed in the scenario win, so a picture can be announced under types that
            // differ from its format.
            if (copy->find("types") == copy->end()) c.types = {std::string(ToviClipboardImage::utTypeIdentifier(*format))};
        }
        out.what = std::move(c);
    } else if (const auto open = in.find("annotations"); open != in.end()) {
        if (!open->is_object()) return error = "\"annotations\" must be an object", false;
        ScenarioAction::Annotate a;
        if (const auto session = open->find("session"); session != open->end()) {
            // Without the key the session stays as the type sets it up; a value that is no string
            // or does not parse ends in the error below.
            a.session = session->is_string() ? Uuid::parse(session->get<std::string>()) : std::nullopt;
            if (!a.session) return error = "\"annotations\" session must be a UUID", false;
        }
        if (const auto marks = open->find("marks"); marks != open->end()) {
            auto decoded = Wire::fromJson<std::vector<ToviInkMark>>(*marks);
            if (!decoded) return error = "\"annotations\" marks must be a list of marks", false;
            a.marks = std::move(*decoded);
        }
        out.what = std::move(a);
    } else if (const auto mark = in.find("mark"); mark != in.end()) {
        auto decoded = Wire::fromJson<ToviInkMark>(*mark);
        if (!decoded) return error = "\"mark\" must be a mark", false;
        out.what = ScenarioAction::Mark{std::move(*decoded)};
    } else {
        return error = "no action (send, silent, drop, goodbye, windows, offer, chat, withdraw, call, pasteboard, annotations or mark)", false;
    }
    return true;
}

} // namespace

// On success error keeps whatever it held before, so a caller has to go by the returned optional
// and not by an empty string.
std::optional<Scenario> Scenario::parse(const std::string& text, std::string& error) {
    // With exceptions turned off, malformed text gives a discarded value. That is not an object,
    // so it leaves by the same check as valid JSON of another type.
    const auto json = Json::parse(text, nullptr, false);
    if (!json.is_object()) return error = "not a JSON object", std::nullopt;
    bool fromConnection = false;
    if (const auto from = json.find("from"); from != json.end()) {
        if (*from != "hello" && *from != "connection") return error = "\"from\" is \"hello\" or \"connection\"", std::nullopt;
        fromConnection = *from == "connection";
    }
    const auto actions = json.find("actions");
    if (actions == json.end() || !actions->is_array()) return error = "no \"actions\" list", std::nullopt;
    // An empty "actions" list passes the checks and gives a scenario without actions.
    Scenario scenario;
    for (std::size_t i = 0; i < actions->size(); ++i) {
        // A new action for each entry, so nothing set by one carries over to the next.
        ScenarioAction action;
        if (!parseAction((*actions)[i], fromConnection, action, error)) {
            // Messages count from 1: a failure at index 1 reads "action 2: " and the reason.
            error = "action " + std::to_string(i + 1) + ": " + error;
            return std::nullopt;
        }
        scenario.actions.push_back(std::move(action));
    }
    return scenario;
}

std::optional<Scenario> Scenario::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read " + path, std::nullopt;
    std::stringstream text;
    // An empty file inserts nothing, and parse() then refuses the empty text as not a JSON object.
    text << in.rdbuf();
    auto scenario = parse(text.str(), error);
    if (!scenario) error = path + ": " + error;
    return scenario;
}

} // namespace tovi::testhost
