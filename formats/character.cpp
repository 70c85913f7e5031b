#include "formats/character.hpp"

namespace formats {

void read_character(ByteReader& in, CharacterRecord& character) { in(character); }
void write_character(ByteWriter& out, const CharacterRecord& character) { out(character); }

CharacterRecord read_character(std::span<const std::uint8_t> file) {
    ByteReader in(file);
    CharacterRecord character;
    in(character);
    return character;
}

}  // namespace formats
