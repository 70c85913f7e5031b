// Reading a flow file: never a crash, every flow read writes back as its mirror, and checking
// its bytes agrees with reading them.
#include "formats/flow.hpp"
#include "fuzz/mirror.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_record_file<formats::FlowRecord>(std::span(data, size));
    return 0;
}
