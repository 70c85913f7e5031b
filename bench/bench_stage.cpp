// Reading and writing synthetic stages of about 1 MB, 16 MB and 128 MB: holding everything, and
// as a run does it (from a source, elements kept as checked bytes and copied back).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>

#include "formats/stage.hpp"
#include "tests/builder.hpp"

namespace {

const formats::DiagnosticSink ignored = [](formats::Diagnostic, std::size_t) {};

const std::shared_ptr<const synth::Bytes>& stage_of(std::size_t megabytes) {
    static std::map<std::size_t, std::shared_ptr<const synth::Bytes>> made;
    auto it = made.find(megabytes);
    if (it == made.end()) {
        const synth::InputSet set = synth::large_input_set(megabytes << 20);
        it = made.emplace(megabytes,
                          std::make_shared<const synth::Bytes>(synth::stage_file(set.base)))
                 .first;
    }
    return it->second;
}

formats::Source source_of(std::size_t megabytes) {
    const auto& file = stage_of(megabytes);
    return {file, *file};
}

void read_stage(benchmark::State& state) {
    const synth::Bytes& file = *stage_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto stage = std::make_unique<formats::Stage>(formats::read_stage(file, ignored));
        benchmark::DoNotOptimize(stage->palettes.characters.count);
        state.PauseTiming();  // releasing the records is not part of reading them
        stage.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

// As a run reads: every element checked, none held.
void read_stage_from_source(benchmark::State& state) {
    const formats::Source source = source_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        formats::Stage stage = formats::read_stage(source, ignored);
        benchmark::DoNotOptimize(stage.palettes.characters.count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.bytes.size()));
}

void write_stage(benchmark::State& state) {
    const synth::Bytes& file = *stage_of(static_cast<std::size_t>(state.range(0)));
    const formats::Stage stage = formats::read_stage(file, ignored);
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = formats::write_stage(stage, ignored);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

// Writes `stage` as a run does: chunks handed to a sink, here one that copies them into a buffer
// made once, so that what is measured is the writing, not the first touches of a new buffer.
void write_in_chunks(benchmark::State& state, const formats::Stage& stage, std::size_t size) {
    std::vector<std::uint8_t> target(size);
    std::size_t filled = 0;
    const formats::ByteSink sink = [&](std::span<const std::uint8_t> chunk) {
        if (chunk.size() > target.size() - filled)
            state.SkipWithError("output larger than input");
        else
            std::memcpy(target.data() + filled, chunk.data(), chunk.size());
        filled += chunk.size();
    };
    for (auto _ : state) {
        filled = 0;
        formats::write_stage(stage, sink, ignored);
        benchmark::DoNotOptimize(target.data());
    }
    if (filled != size) state.SkipWithError("output differs in size from the input");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void write_stage_chunks(benchmark::State& state) {
    const synth::Bytes& file = *stage_of(static_cast<std::size_t>(state.range(0)));
    write_in_chunks(state, formats::read_stage(file, ignored), file.size());
}

// As a run writes an untouched stage read from its source: the elements copied back.
void write_stage_from_source(benchmark::State& state) {
    const formats::Source source = source_of(static_cast<std::size_t>(state.range(0)));
    write_in_chunks(state, formats::read_stage(source, ignored), source.bytes.size());
}

}  // namespace

BENCHMARK(read_stage)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_stage_from_source)
    ->Arg(1)
    ->Arg(16)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(write_stage)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_stage_chunks)
    ->Arg(1)
    ->Arg(16)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(write_stage_from_source)
    ->Arg(1)
    ->Arg(16)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
