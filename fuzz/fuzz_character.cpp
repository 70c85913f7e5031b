// Reading a character file: never a crash, and every character read writes back as its mirror.
#include "formats/character.hpp"
#include "fuzz/mirror.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    formats::CharacterRecord character;
    if (read_record(std::span(data, size), character)) check_mirror(character);
    return 0;
}
