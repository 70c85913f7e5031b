// Reading a character file: never a crash, every character read writes back as its mirror, and
// checking its bytes agrees with reading them.
#include "formats/character.hpp"
#include "fuzz/mirror.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    formats::CharacterRecord character;
    if (!read_record(std::span(data, size), character)) return 0;
    check_mirror(character);
    check_checker(std::span(data, size), character);
    return 0;
}
