#include "formats/stage.hpp"

namespace formats {
namespace {

// A stage file must end right after its last field.
Stage read_whole_stage(std::span<const std::uint8_t> file, ListPlaces* palette) {
    ByteReader in(file, palette);
    Stage stage;
    in(stage);
    if (in.remaining() != 0) {
        in.fail(std::to_string(in.remaining()) +
                " bytes follow the end of the stage (they would be lost from the output)");
    }
    return stage;
}

}  // namespace

void read_palette_bundle(ByteReader& in, PaletteBundle& bundle) { in(bundle); }
void write_palette_bundle(ByteWriter& out, const PaletteBundle& bundle) { out(bundle); }
void read_record_a(ByteReader& in, RecordA& record) { in(record); }
void write_record_a(ByteWriter& out, const RecordA& record) { out(record); }
void read_record_b(ByteReader& in, RecordB& record) { in(record); }
void write_record_b(ByteWriter& out, const RecordB& record) { out(record); }
void read_stage(ByteReader& in, Stage& stage) { in(stage); }
void write_stage(ByteWriter& out, const Stage& stage) { out(stage); }

Stage read_stage(std::span<const std::uint8_t> file) { return read_whole_stage(file, nullptr); }

Stage read_stage(std::span<const std::uint8_t> file, ListPlaces& palette) {
    return read_whole_stage(file, &palette);
}

std::vector<std::uint8_t> write_stage(const Stage& stage) { return record_bytes(stage); }

void write_stage(const Stage& stage, const ByteSink& sink) {
    ByteWriter out(sink);
    out(stage);
    out.flush();
}

void write_stage(const Stage& stage, const ListPlaces& palette, const ByteSink& sink) {
    ByteWriter out(sink, palette);
    out(stage);
    out.flush();
}

}  // namespace formats
