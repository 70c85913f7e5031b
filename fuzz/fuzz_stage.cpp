// Reading a stage file: never a crash, and every stage read writes back as its mirror.
#include "formats/stage.hpp"
#include "fuzz/mirror.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    formats::Stage stage;
    try {
        stage = formats::read_stage({data, size});
    } catch (const formats::FormatError&) {
        return 0;
    }
    check_mirror(stage);
    return 0;
}
