// Moving one 1 GiB file between two file channels in one process, against a plain copy of the
// same file on the same disk. Both end with the data on disk (fdatasync), as a received file does.
//
//   bench_FileChannelBench [--benchmark_filter=...]   (TOVI_BENCH_DIR picks the disk; default /tmp)
#include <benchmark/benchmark.h>

#include "testing/BenchFiles.h"

#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "tovi/files/ToviFileChannel.h"

using namespace tovi;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t fileSize = std::int64_t(1) << 30;

struct Workspace {
    fs::path root, source, into;
    Workspace() {
        const char* base = std::getenv("TOVI_BENCH_DIR");
        std::string pattern = (fs::path(base ? base : "/tmp") / "tovi-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        source = root / "big.bin";
        into = root / "into";
        fs::create_directories(into);
        bench::writeIncompressibleFile(source, fileSize);
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void clear() {
        std::error_code ignored;
        fs::remove_all(into, ignored);
        fs::create_directories(into);
    }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

void PlainCopy(benchmark::State& state) {
    auto& w = workspace();
    std::vector<std::uint8_t> buffer(131072);
    for (auto _ : state) {
        const int in = ::open(w.source.c_str(), O_RDONLY);
        const int out = ::open((w.into / "copy.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        for (;;) {
            const auto got = ::read(in, buffer.data(), buffer.size());
            if (got <= 0) break;
            if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) std::abort();
        }
        ::fdatasync(out);
        ::close(out);
        ::close(in);
        state.PauseTiming();
        w.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// The pipe between the two channels: encoded payloads, decoded on delivery, as a connection does.
void ChannelTransfer(benchmark::State& state) {
    auto& w = workspace();
    for (auto _ : state) {
        std::deque<std::pair<bool, Bytes>> pipe;
        ToviFileChannel a("b", true, true, true, false, [&](const auto& p) { pipe.emplace_back(true, p.encoded()); });
        ToviFileChannel b("a", true, true, true, false, [&](const auto& p) { pipe.emplace_back(false, p.encoded()); });
        const auto deliver = [&] {
            while (!pipe.empty()) {
                auto [toB, payload] = std::move(pipe.front());
                pipe.pop_front();
                const auto packet = ToviFileChannelPacket::decode(payload);
                (toB ? b : a).receive(*packet);
            }
        };
        a.offer(w.source);
        deliver();
        b.accept(w.into);
        deliver();
        if (b.state().note != "已儲存 big.bin") state.SkipWithError(b.state().note.c_str());
        state.PauseTiming();
        w.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// The engine's own cost without the disk: one chunk encoded, decoded and checked per step.
void ChunkCodec(benchmark::State& state) {
    ToviFileChannelPacket chunk(ToviFileChannelPacket::Kind::chunk, Uuid::random());
    chunk.offset = 0;
    chunk.bytes = Bytes(131072, 0x5A);
    for (auto _ : state) {
        const auto payload = chunk.encoded();
        auto back = ToviFileChannelPacket::decode(payload);
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(state.iterations() * 131072);
}

// What a receiver does with an arrived chunk before it asks for the next: find the chunk's
// members and the length of its bytes, without decoding them.
void ChunkView(benchmark::State& state) {
    ToviFileChannelPacket chunk(ToviFileChannelPacket::Kind::chunk, Uuid::random());
    chunk.offset = 0;
    chunk.bytes = Bytes(131072, 0x5A);
    const auto payload = chunk.encoded();
    for (auto _ : state) {
        auto incoming = ToviFileChannelPacket::Incoming::view(payload);
        benchmark::DoNotOptimize(incoming->length());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
}

} // namespace

BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ChannelTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ChunkCodec)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChunkView)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
