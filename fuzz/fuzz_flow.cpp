// Reading a flow file: never a crash, and every flow read writes back as its mirror.
#include "formats/flow.hpp"
#include "fuzz/mirror.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    formats::FlowRecord flow;
    if (read_record(std::span(data, size), flow)) check_mirror(flow);
    return 0;
}
