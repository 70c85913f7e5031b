/*
 * Parses one character record from a file's first byte; the reader gets no owner, so flows become
 * held records.
 */
#include "formats/character.hpp"

namespace formats {

CharacterRecord read_character(std::span<const std::uint8_t> file,
                               const DiagnosticSink& diagnostics) {
    ByteReader in(file, &diagnostics);
    CharacterRecord character;
    in(character);
    return character;
}

}  // namespace formats
