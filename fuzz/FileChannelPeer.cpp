// A hostile peer's packet sequence against a receiving channel (which accepts every offer into
// its folder) and an offering channel (which offers a small folder). Each input line is one
// packet: a first byte "R" or "S" names the channel, the rest is its JSON, in which "$T" stands
// for the channel's current transfer id. Whatever arrives, nothing may be written outside the
// receiving folder, the offered folder must stay as it was, and after the channels finish no
// staging folder may be left.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tovi/files/ToviFileChannel.h"

namespace fs = std::filesystem;
using namespace tovi;

namespace {

struct Folders {
    fs::path root, source, destination;
    Folders() {
        std::string pattern = (fs::temp_directory_path() / "tovi-fuzz-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        source = root / "source";
        destination = root / "destination";
        fs::create_directories(source / "box/sub");
        std::ofstream(source / "box/a.txt") << "alpha";
        std::ofstream(source / "box/sub/b.bin") << std::string(300000, 'b');
        fs::create_directories(destination);
    }
    ~Folders() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

std::map<std::string, std::uintmax_t> listing(const fs::path& root) {
    std::map<std::string, std::uintmax_t> out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::error_code sizeError;
        out[fs::relative(it->path(), root).string()] = it->is_regular_file() ? it->file_size(sizeError) : 0;
    }
    return out;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folders folders;
    static const auto sourceBefore = listing(folders.source);

    std::optional<Uuid> receiverTransfer, senderTransfer;
    const auto track = [](std::optional<Uuid>& slot) {
        return [&slot](const ToviFileChannelPacket& packet) {
            if (packet.id && packet.kind != ToviFileChannelPacket::Kind::cancel) slot = packet.id;
        };
    };
    {
        ToviFileChannel receiver("peer", true, true, true, false, track(receiverTransfer));
        ToviFileChannel sender("peer", true, true, true, false, track(senderTransfer));
        sender.offer(folders.source / "box");

        const std::string input(reinterpret_cast<const char*>(data), size);
        std::size_t at = 0;
        for (int lines = 0; at < input.size() && lines < 2000; ++lines) {
            auto end = input.find('\n', at);
            if (end == std::string::npos) end = input.size();
            std::string line = input.substr(at, end - at);
            at = end + 1;
            if (line.empty()) continue;
            const bool toReceiver = line[0] == 'R';
            auto& channel = toReceiver ? receiver : sender;
            const auto& transfer = toReceiver ? receiverTransfer : senderTransfer;
            line.erase(0, 1);
            for (auto mark = line.find("$T"); mark != std::string::npos; mark = line.find("$T", mark)) {
                const auto id = transfer ? transfer->string() : std::string(36, '0');
                line.replace(mark, 2, id);
                mark += id.size();
            }
            if (const auto packet = ToviFileChannelPacket::decode(asBytes(line))) {
                if (toReceiver && packet->kind == ToviFileChannelPacket::Kind::offer) receiverTransfer = packet->id;
                channel.receive(*packet);
            }
            if (receiver.offeredID()) receiver.accept(folders.destination);
        }
        receiver.finish("連線已結束", false);
        sender.finish("連線已結束", false);
    }

    // Only the two folders at the top; nothing staged is left; the source is untouched.
    std::size_t top = 0;
    for (const auto& entry : fs::directory_iterator(folders.root)) {
        check(entry.path() == folders.source || entry.path() == folders.destination);
        ++top;
    }
    check(top == 2);
    for (const auto& entry : fs::directory_iterator(folders.destination)) {
        check(entry.path().filename().string().rfind(".velnor-tovi-", 0) != 0);
    }
    check(listing(folders.source) == sourceBefore);
    for (const auto& entry : fs::directory_iterator(folders.destination)) {
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
    return 0;
}
