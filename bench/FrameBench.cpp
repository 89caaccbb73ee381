// Frame serialization and header parsing at 100 B and 1 MiB, and the JSON codec on a small record.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "testing/WireSamples.h"
#include "tovi/core/StreamMessage.h"

using namespace tovi;

// Counts heap allocations, so the figures show that serializing allocates once and parsing never.
// (A replaced operator new over malloc is paired with free; the warning does not apply.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<std::int64_t> allocations{0};
// Replaces the global allocator for the whole program, so the count also includes allocations by
// the benchmark library and the standard library. Readings are therefore useful only as
// differences taken closely around a loop.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}
// Both the plain and the sized form must be replaced, since either may be called for memory that
// came from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// Call it right after the loop, with a count read right before it: 1000 new allocations over 1000
// iterations give 1.
static void reportAllocations(benchmark::State& state, std::int64_t before) {
    state.counters["allocs/op"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}

static void Serialize(benchmark::State& state) {
    // The payload is allocated before the count is read, so it stays out of the result.
    StreamMessage message{StreamMessageKind::frame, 1.0, true, Bytes(static_cast<std::size_t>(state.range(0)), 7)};
    const auto before = allocations.load();
    for (auto _ : state) {
        auto bytes = message.serialized();
        benchmark::DoNotOptimize(bytes.data());
    }
    reportAllocations(state, before);
    // Counts payload bytes only, leaving out the header that serializing adds.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Serialize)->Arg(100)->Arg(1 << 20);

// Parses a complete frame, body included, at both sizes, so a cost that grew with the body would
// show.
static void ParseHeader(benchmark::State& state) {
    StreamMessage message{StreamMessageKind::frame, 1.0, true, Bytes(static_cast<std::size_t>(state.range(0)), 7)};
    const auto bytes = message.serialized();
    const auto before = allocations.load();
    for (auto _ : state) {
        auto header = StreamMessage::parseHeader(bytes);
        benchmark::DoNotOptimize(header);
    }
    reportAllocations(state, before);
}
BENCHMARK(ParseHeader)->Arg(100)->Arg(1 << 20);

// Mixes a filled slot with empty ones, a variant and a nested record, so both codec directions
// meet present and absent values.
static samples::Sample smallRecord() {
    samples::Sample sample;
    sample.id = 7;
    sample.name = "MacBook Pro";
    sample.data = Bytes(32, 1);
    sample.source.value = samples::Source::Window{4};
    sample.slots = {5, std::nullopt, std::nullopt};
    sample.inner = samples::Inner{2, "x"};
    return sample;
}

static void EncodeRecord(benchmark::State& state) {
    const auto sample = smallRecord();
    for (auto _ : state) {
        auto bytes = Wire::encode(sample);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(EncodeRecord);

static void DecodeRecord(benchmark::State& state) {
    const auto bytes = Wire::encode(smallRecord());
    for (auto _ : state) {
        auto sample = Wire::decode<samples::Sample>(bytes);
        benchmark::DoNotOptimize(sample);
    }
}
BENCHMARK(DecodeRecord);

BENCHMARK_MAIN();
