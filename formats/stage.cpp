/*
 * Both ways of reading a stage differ only in how they set up the reader; they share one walk and
 * one check of the end. Writing either collects the bytes in a vector or passes them to a sink.
 */
#include "formats/stage.hpp"

namespace formats {
namespace {

// A stage file must end right after its last field.
Stage read_whole_stage(ByteReader& in) {
    Stage stage;
    in(stage);
    if (in.remaining() != 0) {
        throw FormatError(FormatFault::bytes_after_stage, Reading::byte, in.offset(),
                          in.remaining());
    }
    return stage;
}

}  // namespace

Stage read_stage(std::span<const std::uint8_t> file, const DiagnosticSink& diagnostics) {
    ByteReader in(file, &diagnostics);
    return read_whole_stage(in);
}

Stage read_stage(const Source& source, const DiagnosticSink& diagnostics,
                 std::span<const std::size_t> held_characters) {
    ByteReader in(source.bytes, &diagnostics, source.owner);
    // Must come before the walk, which reads the palette characters.
    in.hold(ListKind::palette_character, held_characters);
    return read_whole_stage(in);
}

std::vector<std::uint8_t> write_stage(const Stage& stage, const DiagnosticSink& diagnostics) {
    return record_bytes(stage, &diagnostics);
}

void write_stage(const Stage& stage, const ByteSink& sink, const DiagnosticSink& diagnostics) {
    ByteWriter out(sink, &diagnostics);
    out(stage);
    // The walk may leave bytes in the writer's buffer; this hands them on.
    out.flush();
}

}  // namespace formats
