// read_stage and write_stage on synthetic stages of about 1 MB, 16 MB and 128 MB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>

#include "formats/stage.hpp"
#include "tests/builder.hpp"

namespace {

const synth::Bytes& stage_of(std::size_t megabytes) {
    static std::map<std::size_t, synth::Bytes> made;
    auto it = made.find(megabytes);
    if (it == made.end()) {
        const synth::InputSet set = synth::large_input_set(megabytes << 20);
        it = made.emplace(megabytes, synth::stage_file(set.base)).first;
    }
    return it->second;
}

void read_stage(benchmark::State& state) {
    const synth::Bytes& file = stage_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto stage = std::make_unique<formats::Stage>(formats::read_stage(file));
        benchmark::DoNotOptimize(stage->palettes.characters.count);
        state.PauseTiming();  // releasing the records is not part of reading them
        stage.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void write_stage(benchmark::State& state) {
    const synth::Bytes& file = stage_of(static_cast<std::size_t>(state.range(0)));
    const formats::Stage stage = formats::read_stage(file);
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = formats::write_stage(stage);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

// As the run writes: 1 MB chunks handed to a sink, here one that copies them into a buffer made
// once, so that what is measured is the writing, not the first touches of a new buffer.
void write_stage_chunks(benchmark::State& state) {
    const synth::Bytes& file = stage_of(static_cast<std::size_t>(state.range(0)));
    const formats::Stage stage = formats::read_stage(file);
    std::vector<std::uint8_t> target(file.size());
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
        formats::write_stage(stage, sink);
        benchmark::DoNotOptimize(target.data());
    }
    if (filled != file.size()) state.SkipWithError("output differs in size from the input");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

}  // namespace

BENCHMARK(read_stage)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_stage)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_stage_chunks)
    ->Arg(1)
    ->Arg(16)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
