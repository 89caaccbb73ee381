#pragma once

// Two file channels wired back to back through their send closures, over real temporary folders.
// Every packet travels as its JSON payload and is decoded again on the other side, so the pair
// also exercises the codec. A filter may drop or alter packets in flight to play a hostile peer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tovi/files/ToviFileChannel.h"

namespace tovi::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tovi-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Content that differs at every position, so misplaced chunks show.
inline std::string patterned(std::size_t size, unsigned seed = 1) {
    std::string out(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& c : out) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

// Everything below `root`, hidden entries included: path → "dir", "link" or the file's content.
inline std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const auto relative = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink())
            out[relative] = "link";
        else if (it->is_directory())
            out[relative] = "dir";
        else
            out[relative] = readFile(it->path());
    }
    return out;
}

struct ChannelPair {
    using Packet = ToviFileChannelPacket;
    using Kind = Packet::Kind;
    // Sees every packet in flight (from == a or b); returning nothing drops it.
    using Filter = std::function<std::optional<Packet>(const ToviFileChannel& from, Packet packet)>;

    struct Flight {
        bool toB = true;
        Bytes payload;
    };

    explicit ChannelPair(bool chat = true, bool folders = true, bool batches = true, bool filesOnly = false)
        : a("b", chat, folders, batches, filesOnly, [this](const Packet& p) { post(true, p); }),
          b("a", chat, folders, batches, filesOnly, [this](const Packet& p) { post(false, p); }) {}

    void post(bool toB, const Packet& packet) {
        (toB ? sentByA : sentByB).push_back(packet.kind);
        queue.push_back({toB, packet.encoded()});
    }

    // Delivers packets until none is left (bounded); true when the queue ran dry.
    bool pump(std::size_t limit = 100000) {
        for (std::size_t i = 0; i < limit && !queue.empty(); ++i) {
            auto flight = std::move(queue.front());
            queue.pop_front();
            auto packet = Packet::decode(flight.payload);
            EXPECT_TRUE(packet.has_value()) << "an engine sent a packet that does not decode";
            if (!packet) continue;
            if (filter) {
                auto kept = filter(flight.toB ? a : b, std::move(*packet));
                if (!kept) continue;
                packet = std::move(kept);
            }
            (flight.toB ? b : a).receive(*packet);
        }
        return queue.empty();
    }

    // Delivers one packet; the kind it had.
    std::optional<Kind> step() {
        if (queue.empty()) return std::nullopt;
        const auto kind = Packet::decode(queue.front().payload)->kind;
        pump(1);
        return kind;
    }

    // Runs until `done` holds or the queue is dry; true when `done` held.
    bool pumpUntil(const std::function<bool()>& done, std::size_t limit = 100000) {
        for (std::size_t i = 0; i < limit; ++i) {
            if (done()) return true;
            if (!step()) return done();
        }
        return done();
    }

    ToviFileChannel a;
    ToviFileChannel b;
    std::deque<Flight> queue;
    std::vector<Kind> sentByA;
    std::vector<Kind> sentByB;
    Filter filter;
};

} // namespace tovi::testing
