// tovi-mirror-sender: a sharing device for the screen-mirror viewer, for tests and for trying the
// viewer by hand. It joins a waiting viewer by its invitation (--join TEXT) or waits on a VPN
// address with a viewing code of its own (--share HOST [--audio | --camera]); then it sends a
// synthetic HEVC still picture (orange, with a white square that moves) --fps times a second and,
// while the viewer asks for sound, a 440 Hz tone. Commands on standard input, one per line:
//   end        close the link (the broadcast ends)
//   restart    close the link and take the next viewer (--share) or join again (--join)
//   garbage    a picture frame whose body is no picture
//   oversized  a header announcing more than the largest picture
//   picture FILE  the file's bytes as one picture (a PNG or JPEG still, say)
//   permission the camera-recording permission frame
//   audio-end  the sound has ended
//   pause / resume   stop and start sending pictures
//   quit
// It prints "viewing code: …", "linked", "picture bytes: N" for the first picture it sends, and
// "viewer sent: NN" for every byte the viewer sends.


#include <algorithm>
#include <functional>
#include <future>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "MirrorFrames.h"
#include "MirrorSharer.h"
#include "testhost/HevcEncoder.h"
#include "testhost/SineSound.h"

using namespace tovi;
using namespace tovi::testhost;

namespace {

struct Options {
    std::optional<std::string> join, share;
    bool audio = false, camera = false;
    int width = 640, height = 360, fps = 10;
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Orange, with a white square that crosses the picture once every two seconds.
void draw(Picture& picture, std::uint64_t frame, int fps) {
    std::fill(picture.y.begin(), picture.y.end(), 141);
    std::fill(picture.u.begin(), picture.u.end(), 59);
    std::fill(picture.v.begin(), picture.v.end(), 189);
    const int side = picture.height / 4 & ~1;
    const int span = picture.width - side;
    const int x = static_cast<int>((frame % static_cast<std::uint64_t>(2 * fps)) * span / (2 * fps)) & ~1;
    const int top = (picture.height - side) / 2 & ~1;
    for (int row = top; row < top + side; ++row)
        for (int col = x; col < x + side; ++col) picture.y[row * picture.width + col] = 235;
    for (int row = top / 2; row < (top + side) / 2; ++row)
        for (int col = x / 2; col < (x + side) / 2; ++col) {
            picture.u[row * (picture.width / 2) + col] = 128;
            picture.v[row * (picture.width / 2) + col] = 128;
        }
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool more = i + 1 < argc;
        if (argument == "--join" && more) options.join = argv[++i];
        else if (argument == "--share" && more) options.share = argv[++i];
        else if (argument == "--audio") options.audio = true;
        else if (argument == "--camera") options.camera = true;
        else if (argument == "--fps" && more) options.fps = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--size" && more && std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) == 2) {
            options.width &= ~1;
            options.height &= ~1;
        } else return std::nullopt;
    }
    if (options.join.has_value() == options.share.has_value()) return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: tovi-mirror-sender (--join INVITATION | --share HOST [--audio | --camera]) "
                             "[--size WxH] [--fps N]\n");
        return 2;
    }
    std::optional<ToviMirrorInvite> invite;
    if (options->join) {
        invite = ToviMirrorInvite::fromText(*options->join);
        if (!invite) {
            std::fprintf(stderr, "tovi-mirror-sender: not an invitation\n");
            return 2;
        }
    }
    std::string error;
    auto encoder = HevcEncoder::open({options->width, options->height, options->fps, 2'000'000, StreamProfile::main}, error);
    if (!encoder) {
        std::fprintf(stderr, "tovi-mirror-sender: %s\n", error.c_str());
        return 1;
    }

    auto queue = std::make_unique<ThreadScheduler>("mirror.sender");
    std::shared_ptr<MirrorSharer> sharer;
    bool paused = false;
    std::size_t heard = 0;
    bool announced = false;
    bool told = false; // the size of the link's first picture
    Picture picture;
    picture.resize(options->width, options->height);
    SineSound tone;
    std::uint64_t frame = 0;
    const bool audio = invite ? invite->supportsAudio : options->audio && !options->camera;

    auto begin = [&] {
        sharer = invite ? MirrorSharer::join(*invite, *queue)
                        : MirrorSharer::share(*options->share, options->audio, options->camera, *queue);
        sharer->onLinked = [&] { say("linked"); };
        heard = 0;
        announced = false;
        told = false;
    };
    queue->post(begin);

    // Pictures at the frame rate, sound every 20 ms, and what the viewer sent.
    std::function<void()> tick;
    const Seconds period{0.02};
    std::uint64_t ticks = 0;
    tick = [&] {
        if (sharer) {
            if (!announced && sharer->viewingCode()) {
                say("viewing code: " + *sharer->viewingCode());
                announced = true;
            }
            const auto& received = sharer->received();
            for (; heard < received.size(); ++heard) {
                char text[32];
                std::snprintf(text, sizeof text, "viewer sent: %02x", received[heard]);
                say(text);
            }
            if (sharer->linked()) {
                const std::uint64_t every = std::max<std::uint64_t>(1, 50 / static_cast<std::uint64_t>(options->fps));
                if (!paused && ticks % every == 0) {
                    draw(picture, frame++, options->fps);
                    if (auto encoded = encoder->encode(picture, true)) {
                        const auto body = MirrorFrames::body({encoder->parameterSets(), encoded->payload});
                        if (!told) say("picture bytes: " + std::to_string(body.size()));
                        told = true;
                        sharer->sendPicture(body);
                    }
                }
                if (audio && !received.empty() && received.back() == 1) sharer->sendAudio(tone.next());
            }
        }
        ++ticks;
        queue->after(period, tick);
    };
    queue->post(tick);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        queue->post([&, line] {
            if (line == "end" && sharer) sharer->end();
            else if (line == "restart") {
                if (sharer && invite) begin();
                else if (sharer) sharer->end(); // the listener takes the next viewer
            } else if (line == "garbage" && sharer) {
                Bytes junk(4000);
                for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 7 + 3);
                sharer->sendPicture(junk);
            } else if (line.rfind("picture ", 0) == 0 && sharer) {
                std::ifstream in(line.substr(8), std::ios::binary);
                sharer->sendPicture(Bytes{std::istreambuf_iterator<char>(in), {}});
            } else if (line == "oversized" && sharer) sharer->sendRaw({0x00, 0x08, 0x00, 0x01});
            else if (line == "permission" && sharer) sharer->sendPermission();
            else if (line == "audio-end" && sharer) sharer->sendAudio({});
            else if (line == "pause") paused = true;
            else if (line == "resume") paused = false;
            say("done: " + line);
        });
    }
    std::promise<void> finished;
    queue->post([&] {
        sharer.reset();
        finished.set_value();
    });
    finished.get_future().wait();
    queue.reset(); // nothing of the queue runs after this, so the state it used may go
    return 0;
}
