// The entry point every fuzz target defines; libFuzzer calls it, and so does the replay program.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Stops the process loudly when a property does not hold (the fuzzer reports it as a crash).
void fuzz_check(bool holds, const char* what);
