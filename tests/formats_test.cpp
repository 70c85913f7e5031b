#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "formats/character.hpp"
#include "formats/element.hpp"
#include "formats/flow.hpp"
#include "formats/item.hpp"
#include "formats/stage.hpp"
#include "tests/builder.hpp"
#include "tests/process.hpp"

using namespace formats;
using testsupport::repeated;
using File = synth::Bytes;

namespace {

// Collects diagnostics as the lines a run prints.
class Printed {
  public:
    Printed() = default;
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;
    const DiagnosticSink& sink() const { return sink_; }
    std::string take() { return std::exchange(lines_, {}); }

  private:
    std::string lines_;
    DiagnosticSink sink_ = [this](Diagnostic d, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) lines_ += diagnostic_line(d);
    };
};

template <class T>
File write_bytes(const T& record, const DiagnosticSink* diagnostics = nullptr) {
    ByteWriter out(diagnostics);
    out(record);
    return std::move(out).take_bytes();
}

// Reads one record and says how many bytes it took.
template <class T>
T read_bytes(const File& bytes, std::size_t* consumed = nullptr,
             const DiagnosticSink* diagnostics = nullptr) {
    ByteReader in(bytes, diagnostics);
    T record;
    in(record);
    if (consumed) *consumed = in.offset();
    return record;
}

const DiagnosticSink ignored = [](Diagnostic, std::size_t) {};

Stage read_held(const File& file) { return read_stage(file, ignored); }
File write_held(const Stage& stage) { return write_stage(stage, ignored); }

std::int32_t le32(const File& b, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) |
                                     (static_cast<std::uint32_t>(b[at + 1]) << 8) |
                                     (static_cast<std::uint32_t>(b[at + 2]) << 16) |
                                     (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

void put32(File& b, std::size_t at, std::int32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

File command_bytes(int number, const std::string& text = "", std::uint32_t seed = 3) {
    synth::Emitter e(seed);
    synth::emit_command(e, {number, text});
    return e.out;
}

// Exact Shift-JIS bytes of the two diagnostic lines.
const std::string command_line =
    "\x94\xF1\x91\xCE\x89\x9E\x82\xCC\x83\x52\x83\x7D\x83\x93\x83\x68\x94\xD4\x8D\x86\x82\xAA"
    "\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81\x42\x0A";
const std::string effect_line =
    "\x94\xF1\x91\xCE\x89\x9E\x82\xCC\x83\x41\x83\x43\x83\x65\x83\x80\x8C\xF8\x89\xCA\x94\xD4"
    "\x8D\x86\x82\xAA\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81\x42\x0A";

}  // namespace

// ---- Layout facts -------------------------------------------------------------------------

TEST(StageLayout, AllEmptyStageIs12696BytesAndWritesBackIdentically) {
    const File zeros(12696, 0);
    const Stage stage = read_held(zeros);
    EXPECT_EQ(write_held(stage), zeros);
    EXPECT_EQ(write_held(Stage{}).size(), 12696u);
}

TEST(StageLayout, TextACountFivePutsBlockCAt441) {
    File file(12696 + 5, 0);
    put32(file, 432, 5);
    std::memcpy(file.data() + 436, "abcd", 5);
    file[441] = 0xC1;        // first byte of block_c
    file[441 + 223] = 0xC2;  // last byte of block_c
    const Stage stage = read_held(file);
    EXPECT_EQ(stage.text_a.count, 5);
    EXPECT_EQ(stage.text_a.bytes, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 0}));
    EXPECT_EQ(stage.block_c.front(), 0xC1);
    EXPECT_EQ(stage.block_c.back(), 0xC2);
    EXPECT_EQ(write_held(stage), file);
}

TEST(StageLayout, TextCountsOfOneAndBelowKeepTheirCountAndHaveNoBytes) {
    for (std::int32_t count : {1, 0, -1, -70000}) {
        SCOPED_TRACE(count);
        File file(12696, 0);
        put32(file, 432, count);
        file[436] = 0xC1;
        const Stage stage = read_held(file);
        EXPECT_EQ(stage.text_a.count, count);
        EXPECT_TRUE(stage.text_a.bytes.empty());
        EXPECT_EQ(stage.block_c.front(), 0xC1);
        EXPECT_EQ(write_held(stage), file);
    }
}

TEST(StageLayout, SlotsTakeTwelveToOneHundredTwelveBytes) {
    // Slot 0 holds a 100-byte text (99 bytes and the zero); the file grows by exactly 100.
    File file(12696 + 100, 0);
    const std::size_t slot0 = 436 + 224 + 12 + 16 + 4;
    put32(file, slot0 + 8, 100);
    for (std::size_t i = 0; i < 99; ++i)
        file[slot0 + 12 + i] = static_cast<std::uint8_t>('a' + i % 26);
    file[slot0 + 112] = 0x55;  // value_1 of slot 1
    const Stage stage = read_held(file);
    EXPECT_EQ(stage.slot_table[0].text.count, 100);
    EXPECT_EQ(stage.slot_table[1].value_1, 0x55);
    EXPECT_EQ(write_held(stage), file);
}

TEST(CharacterLayout, EmptyNameAndNoFlowsIs151BytesOneByteName153) {
    CharacterRecord c;
    File b = write_bytes(c);
    ASSERT_EQ(b.size(), 151u);
    EXPECT_EQ(le32(b, 90), 1);
    c.name = "A";
    b = write_bytes(c);
    ASSERT_EQ(b.size(), 153u);
    EXPECT_EQ(le32(b, 90), 2);
    EXPECT_EQ(b[94], 'A');
    EXPECT_EQ(b[95], 0);
}

TEST(CharacterLayout, VariantNumberIsAtBytes21And22) {
    CharacterRecord c;
    c.byte_2 = 0x11;
    c.variant_number = 0x1234;
    c.byte_3 = 0x22;
    const File b = write_bytes(c);
    EXPECT_EQ(b[20], 0x11);
    EXPECT_EQ(b[21], 0x34);
    EXPECT_EQ(b[22], 0x12);
    EXPECT_EQ(b[23], 0x22);
}

TEST(CharacterLayout, StringFormNameNormalisations) {
    struct Case {
        std::int32_t count;
        File stored;
        std::string name;
        std::int32_t written_count;
    };
    const Case cases[] = {
        {0, {}, "", 1},
        {1, {}, "", 1},
        {-3, {}, "", 1},
        {5, {'a', 'b', 0, 'c', 'd'}, "ab", 3},
        {3, {'x', 'y', 'z'}, "xyz", 4},  // no zero among the stored bytes: all of them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        synth::Emitter e;
        e.fill(90);
        e.i32(c.count);
        e.raw(c.stored);
        e.fill(53);
        e.i32(0);
        const auto character = read_bytes<CharacterRecord>(e.out);
        EXPECT_EQ(character.name, c.name);
        const File written = write_bytes(character);
        EXPECT_EQ(le32(written, 90), c.written_count);
        EXPECT_EQ(written.size(), 151 + c.name.size() + (c.name.empty() ? 0 : 1));
    }
}

TEST(CharacterLayout, TrailingBytesAfterTheRecordAreIgnored) {
    const synth::CharacterSpec shape{"chara", {{"f", 1, 1, {{19, "hi"}}}}};
    File file = synth::character_file(shape);
    const CharacterRecord plain = read_character(file, ignored);
    file.insert(file.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(read_character(file, ignored), plain);
}

TEST(FlowLayout, EmptyFlowSizes) {
    FlowRecord f;
    EXPECT_EQ(write_bytes(f).size(), 34u);
    f.conditions.resize(1);
    EXPECT_EQ(write_bytes(f).size(), 76u);
    f.conditions.clear();
    f.aux_conditions.resize(1);
    EXPECT_EQ(write_bytes(f).size(), 72u);
}

TEST(FlowLayout, ConditionValueAndCounterNumberOffsets) {
    ConditionRecord c;
    c.head_byte = 0x77;
    c.value = 0x0A0B0C0D;
    c.counter_number = -2;
    const File b = write_bytes(c);
    ASSERT_EQ(b.size(), 42u);
    EXPECT_EQ(b[4], 0x77);
    EXPECT_EQ(le32(b, 5), 0x0A0B0C0D);
    EXPECT_EQ(b[21], 0xFE);
    EXPECT_EQ(b[22], 0xFF);
}

TEST(FlowLayout, NegativeListCountsReadEmptyAndWriteBackAsZero) {
    synth::Emitter e;
    e.fill(18);
    e.i32(-1);  // text count
    e.i32(-5);
    e.i32(-1);
    e.i32(std::numeric_limits<std::int32_t>::min());
    const auto flow = read_bytes<FlowRecord>(e.out);
    EXPECT_EQ(flow.text.count, -1);
    EXPECT_TRUE(flow.conditions.empty() && flow.aux_conditions.empty() && flow.commands.empty());
    const File written = write_bytes(flow);
    ASSERT_EQ(written.size(), 34u);
    EXPECT_EQ(le32(written, 18), -1);
    EXPECT_EQ(le32(written, 22), 0);
    EXPECT_EQ(le32(written, 26), 0);
    EXPECT_EQ(le32(written, 30), 0);
}

TEST(FlowLayout, FlowFileRoundTripsAndIgnoresTrailingBytes) {
    synth::FlowSpec shape{"flow text", 2, 3, {}};
    for (int n : synth::covered_command_numbers())
        shape.commands.push_back({n, "t" + std::to_string(n)});
    File file = synth::flow_file(shape);
    const FlowRecord flow = read_flow(file, ignored);
    EXPECT_EQ(flow.commands.size(), synth::covered_command_numbers().size());
    EXPECT_EQ(write_bytes(flow), file);
    file.push_back(9);
    EXPECT_EQ(read_flow(file, ignored), flow);
}

// ---- Command payloads ---------------------------------------------------------------------

TEST(CommandLayout, EveryCoveredNumberTakesItsPayloadSize) {
    for (int number : synth::covered_command_numbers()) {
        SCOPED_TRACE(number);
        const File bytes = command_bytes(number);
        ASSERT_EQ(bytes.size(), 6u + static_cast<std::size_t>(synth::payload_size(number)));
        std::size_t consumed = 0;
        const auto command = read_bytes<CommandRecord>(bytes, &consumed);
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_EQ(command.command_number, number);
        EXPECT_NE(command.payload.index(), 0u);
        EXPECT_EQ(write_bytes(command), bytes);
    }
}

TEST(CommandLayout, SharedLayoutsKeepTheirOwnNumbers) {
    struct Case {
        int number;
        int like;
    };
    for (const Case c : {Case{6, 5}, Case{12, 11}, Case{39, 25}, Case{30, 26}, Case{31, 26}}) {
        SCOPED_TRACE(c.number);
        File bytes = command_bytes(c.number);
        const auto command = read_bytes<CommandRecord>(bytes);
        File like_bytes = bytes;
        like_bytes[5] = static_cast<std::uint8_t>(c.like);
        const auto like = read_bytes<CommandRecord>(like_bytes);
        EXPECT_EQ(command.payload, like.payload);
        EXPECT_EQ(command.command_number, c.number);
        EXPECT_EQ(write_bytes(command), bytes);
    }
}

TEST(CommandLayout, Payload19TextRules) {
    struct Case {
        std::int32_t count;
        File stored;
        std::string text;
    };
    const Case cases[] = {
        {0, {}, ""},
        {1, {}, ""},
        {-4, {}, ""},
        {4, {'a', 'b', 'c', 0}, "abc"},
        {6, {'a', 0, 'x', 'y', 'z', 0}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        synth::Emitter e;
        e.fill(5);
        e.u8(19);
        e.fill(14);
        e.i32(c.count);
        e.raw(c.stored);
        e.fill(104);
        std::size_t consumed = 0;
        const auto command = read_bytes<CommandRecord>(e.out, &consumed);
        EXPECT_EQ(consumed, e.out.size());
        EXPECT_EQ(formats::payload_as<Payload19>(command.payload).text, c.text);
        const File written = write_bytes(command);
        const std::size_t text_bytes = c.text.empty() ? 0 : c.text.size() + 1;
        ASSERT_EQ(written.size(), 6 + 122 + text_bytes);
        EXPECT_EQ(le32(written, 6 + 14), static_cast<std::int32_t>(c.text.size() + 1));
        // The fields behind the text are unchanged.
        EXPECT_TRUE(std::equal(written.end() - 104, written.end(), e.out.end() - 104));
    }
}

TEST(CommandLayout, Payload17TextIsKeptAsStored) {
    struct Case {
        std::int32_t count;
        File stored;
    };
    const Case cases[] = {{0, {}}, {1, {}}, {-2, {}}, {3, {'a', 0, 'b'}}, {2, {0xFF, 0xFE}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        synth::Emitter e;
        e.fill(5);
        e.u8(17);
        e.fill(14);
        e.i32(c.count);
        e.raw(c.stored);
        e.fill(64);
        std::size_t consumed = 0;
        const auto command = read_bytes<CommandRecord>(e.out, &consumed);
        EXPECT_EQ(consumed, e.out.size());
        EXPECT_EQ(formats::payload_as<Payload17>(command.payload).text.count, c.count);
        EXPECT_EQ(write_bytes(command), e.out);
    }
}

TEST(CommandLayout, CommonBlockBytesEqualPayload1Bytes) {
    Payload1 p1{0x0102, -1, 0x33, {}};
    Payload27 p27;
    p27.common = {0x0102, -1, 0x33, {}};
    for (std::size_t i = 0; i < 33; ++i) {
        p1.block_1[i] = static_cast<std::uint8_t>(i * 7);
        p27.common.block_1[i] = static_cast<std::uint8_t>(i * 7);
    }
    const File a = write_bytes(p1);
    const File b = write_bytes(p27);
    ASSERT_EQ(a.size(), 38u);
    ASSERT_EQ(b.size(), 42u);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
    EXPECT_EQ(a[0], 0x02);
    EXPECT_EQ(a[2], 0xFF);
    EXPECT_EQ(a[4], 0x33);
}

TEST(CommandLayout, NamedFieldsStandAtTheirOffsets) {
    // short_8 of a slot command at payload offset 120, shorts[1] and shorts[3] of number 20 at
    // 37 and 41, ints[i] of number 19 at E + 20 + 4i, ints[i] of number 22 at 66 + 4i.
    Payload14 p14;
    p14.short_8 = 0x1234;
    File b = write_bytes(p14);
    ASSERT_EQ(b.size(), 147u);
    EXPECT_EQ(b[120], 0x34);
    EXPECT_EQ(b[121], 0x12);

    Payload20 p20;
    p20.shorts = {1, 2, 3, 4};
    b = write_bytes(p20);
    ASSERT_EQ(b.size(), 105u);
    EXPECT_EQ(b[37], 2);
    EXPECT_EQ(b[41], 4);

    Payload19 p19;
    p19.text = "abc";
    p19.ints[7] = 77;
    b = write_bytes(p19);
    ASSERT_EQ(b.size(), 126u);
    EXPECT_EQ(le32(b, 22 + 20 + 28), 77);

    Payload22 p22;
    p22.ints[5] = 55;
    p22.short_1 = 0x0607;
    b = write_bytes(p22);
    ASSERT_EQ(b.size(), 138u);
    EXPECT_EQ(le32(b, 66 + 20), 55);
    EXPECT_EQ(b[47], 0x07);
}

TEST(ItemLayout, EffectThreeHasTheBytesOfANumber27Payload) {
    const File command = command_bytes(27);
    synth::Emitter e;
    e.fill(32);
    e.i32(1);
    e.fill(25);
    e.i32(1);
    e.fill(5);
    e.u8(3);
    e.raw(File(command.begin() + 6, command.end()));
    const auto item = read_bytes<ItemRecord>(e.out);
    const auto number27 = read_bytes<CommandRecord>(command);
    ASSERT_EQ(item.effects.elements.size(), 1u);
    EXPECT_EQ(formats::payload_as<Payload27>(item.effects.elements[0].payload),
              formats::payload_as<Payload27>(number27.payload));
    EXPECT_EQ(write_bytes(item), e.out);
}

TEST(ItemLayout, CountsOfZeroAndBelowComeBackAsRead) {
    for (std::int32_t count : {0, 1, -1, -9}) {
        SCOPED_TRACE(count);
        synth::Emitter e;
        e.fill(32);
        e.i32(count);  // text
        e.fill(25);
        e.i32(count < 1 ? count : 0);  // effects
        EXPECT_EQ(e.out.size(), 65u);
        EXPECT_EQ(write_bytes(read_bytes<ItemRecord>(e.out)), e.out);
    }
}

// ---- Diagnostics --------------------------------------------------------------------------

TEST(Diagnostics, TheLinesAreTheFixedShiftJisBytes) {
    EXPECT_EQ(diagnostic_line(Diagnostic::uncovered_command), command_line);
    EXPECT_EQ(diagnostic_line(Diagnostic::uncovered_effect), effect_line);
}

TEST(Diagnostics, UncoveredCommandNumbersAreReportedOnceOnReadAndOnceOnWrite) {
    for (int stored : {3, 0, 40, 127, 200, 18}) {
        SCOPED_TRACE(stored);
        File bytes = {1, 2, 3, 4, 5, static_cast<std::uint8_t>(stored), 0xEE};
        Printed printed;
        std::size_t consumed = 0;
        const auto command = read_bytes<CommandRecord>(bytes, &consumed, &printed.sink());
        EXPECT_EQ(printed.take(), command_line);
        EXPECT_EQ(consumed, 6u);  // reading goes on right after the header
        EXPECT_EQ(command.payload.index(), 0u);
        const File written = write_bytes(command, &printed.sink());
        EXPECT_EQ(printed.take(), command_line);
        EXPECT_EQ(written, File(bytes.begin(), bytes.begin() + 6));
    }
}

TEST(Diagnostics, UncoveredEffectNumbersAreReportedOnceOnReadAndOnceOnWrite) {
    synth::Emitter e;
    e.fill(32);
    e.i32(0);
    e.fill(25);
    e.i32(2);
    e.fill(5);
    e.u8(1);  // uncovered
    e.fill(5);
    e.u8(2);
    e.fill(82);
    Printed printed;
    const auto item = read_bytes<ItemRecord>(e.out, nullptr, &printed.sink());
    EXPECT_EQ(printed.take(), effect_line);
    EXPECT_EQ(write_bytes(item, &printed.sink()), e.out);
    EXPECT_EQ(printed.take(), effect_line);
}

TEST(Diagnostics, EveryUncoveredCommandInAFlowIsReported) {
    synth::FlowSpec shape{"", 0, 0, {{3, ""}, {1, ""}, {4, ""}, {13, ""}}};
    const File file = synth::flow_file(shape);
    Printed printed;
    const FlowRecord flow = read_flow(file, printed.sink());
    EXPECT_EQ(printed.take(), repeated(command_line, 3));
    EXPECT_EQ(write_bytes(flow, &printed.sink()), file);
    EXPECT_EQ(printed.take(), repeated(command_line, 3));
}

TEST(Diagnostics, CountingBytesReportsNothing) {
    const CommandRecord command = read_bytes<CommandRecord>({0, 0, 0, 0, 0, 3});
    Printed printed;
    ByteCounter counter(&printed.sink());
    counter(command);
    EXPECT_EQ(counter.size(), 6u);
    EXPECT_EQ(printed.take(), "");
}

// ---- A whole synthetic stage --------------------------------------------------------------

TEST(StageRoundTrip, SyntheticStageIsWrittenBackByteForByte) {
    synth::StageSpec shape;
    shape.text_a = "stage text";
    shape.records_a = 3;
    std::vector<synth::CommandSpec> every;
    for (int n : synth::covered_command_numbers())
        every.push_back({n, "text " + std::to_string(n)});
    for (int i = 0; i < 5; ++i) {
        shape.palette.push_back({"chara " + std::to_string(i),
                                 {{"f0", 2, 1, every}, {"", 0, 0, {}}, {"f2", 1, 0, {{19, ""}}}}});
    }
    shape.palette.push_back({"", {}});
    shape.items = {{"item 0", {2, 3, 2}}, {"", {}}, {"item 2", {3}}};
    shape.numbered_records_a = 2;
    shape.numbered_characters = {{"n0", {{"nf", 1, 1, every}}}, {"n1", {}}};
    shape.numbered_items = {{"ni", {3, 2}}};
    shape.records_b = 4;
    for (int i = 0; i < 1000; i += 3) shape.slot_texts.push_back("slot " + std::to_string(i));
    shape.slot_texts.push_back(std::string(99, 'x'));

    const File file = synth::stage_file(shape, 42);
    const Stage stage = read_held(file);
    EXPECT_EQ(stage.palettes.records_a.count, 3);
    ASSERT_EQ(stage.palettes.characters.elements.size(), 6u);
    EXPECT_EQ(stage.palettes.characters.elements[4].record().name, "chara 4");
    EXPECT_EQ(stage.palettes.characters.elements[0].record().flows[0].record().commands.size(),
              every.size());
    EXPECT_EQ(stage.palettes.items.elements[0].record().effects.elements.size(), 3u);
    EXPECT_EQ(stage.numbered_characters.elements[0].record().number, 100);
    EXPECT_EQ(stage.numbered_characters.elements[1].record().record.name, "n1");
    EXPECT_EQ(stage.numbered_items.elements[0].record().number, 200);
    EXPECT_EQ(stage.records_b.count, 4);
    EXPECT_EQ(stage.slot_table[3].text.count, 7);  // "slot 9" and its zero
    EXPECT_EQ(write_held(stage), file);
}

TEST(StageRoundTrip, WritingInChunksGivesTheSameBytes) {
    synth::StageSpec shape;
    shape.palette = {{"chara", {{"f", 1, 1, {{19, std::string(40, 'm')}, {11, ""}}}}}};
    shape.slot_texts = {std::string(99, 's')};
    const File file = synth::stage_file(shape);
    const Stage stage = read_held(file);
    for (std::size_t chunk : {std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
        SCOPED_TRACE(chunk);
        File written;
        std::size_t chunks = 0;
        const ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
            written.insert(written.end(), bytes.begin(), bytes.end());
            ++chunks;
        };
        ByteWriter out(sink, nullptr, chunk);
        out(stage);
        out.flush();
        EXPECT_EQ(written, file);
        if (chunk < file.size()) {
            EXPECT_GT(chunks, 1u);
        } else {
            EXPECT_EQ(chunks, 1u);
        }
    }
}

TEST(StageRoundTrip, NegativeBlockAndConstructedArrayCountsComeBackAsRead) {
    File file(12696, 0);
    const std::size_t bundle = 660;
    put32(file, bundle, -1);       // records_a
    put32(file, bundle + 4, -2);   // characters
    put32(file, bundle + 8, -3);   // items
    put32(file, bundle + 12, -4);  // numbered records A
    put32(file, bundle + 16, -5);  // numbered characters
    put32(file, bundle + 20, -6);  // numbered items
    put32(file, bundle + 24, -7);  // records B
    const Stage stage = read_held(file);
    EXPECT_EQ(stage.palettes.characters.count, -2);
    EXPECT_TRUE(stage.palettes.characters.elements.empty());
    EXPECT_EQ(write_held(stage), file);
}

TEST(StageRoundTrip, BytesAfterTheStageAreAnError) {
    File file(12696 + 3, 0);
    try {
        (void)read_held(file);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.fault(), FormatFault::bytes_after_stage);
        EXPECT_EQ(e.offset(), 12696u);
        EXPECT_EQ(e.bytes_left(), 3u);
        EXPECT_EQ(std::string(e.what()),
                  "3 bytes follow the end of the stage (they would be lost from the output) at "
                  "byte 12696");
    }
}

// ---- Copies and list operations -----------------------------------------------------------

TEST(Copies, CharacterCopiesAreDeepAndIndependent) {
    const synth::CharacterSpec shape{"template",
                                     {{"a", 2, 1, {{19, "msg"}, {14, ""}}}, {"b", 1, 0, {}}}};
    const File file = synth::character_file(shape);
    const CharacterRecord tmpl = read_character(file, ignored);
    CharacterRecord copy;
    copy.flows.resize(5);
    copy = tmpl;
    ASSERT_EQ(copy.flows.size(), 2u);
    copy.name = "changed";
    copy.variant_number = static_cast<std::int16_t>(copy.variant_number + 3);
    copy.flows[0].record().conditions[1].value = 99;
    formats::payload_as<Payload19>(copy.flows[0].record().commands[0].payload).text += " more";
    formats::payload_as<Payload14>(copy.flows[0].record().commands[1].payload).short_8 = 7;
    EXPECT_EQ(write_bytes(tmpl), file);
    EXPECT_NE(copy, tmpl);

    CharacterRecord self = tmpl;
    const CharacterRecord& alias = self;
    self = alias;
    EXPECT_EQ(write_bytes(self), file);
}

TEST(Copies, CommandCopiesOwnTheirPayloads) {
    const CommandRecord source = read_bytes<CommandRecord>(command_bytes(19, "source"));
    CommandRecord copy = source;
    formats::payload_as<Payload19>(copy.payload).text.clear();
    formats::payload_as<Payload19>(copy.payload).text += "other";
    formats::payload_as<Payload19>(copy.payload).ints[3] = 1;
    EXPECT_EQ(formats::payload_as<Payload19>(source.payload).text, "source");

    CommandRecord no_payload = read_bytes<CommandRecord>({0, 0, 0, 0, 0, 3});
    copy = no_payload;
    EXPECT_EQ(copy.command_number, 3);
    EXPECT_EQ(copy.payload.index(), 0u);
}

TEST(ListOperations, EraseCommand) {
    synth::FlowSpec shape{"", 0, 0, {}};
    for (int i = 0; i < 12; ++i)
        shape.commands.push_back({i % 2 ? 19 : 27, "c" + std::to_string(i)});
    const FlowRecord original = read_flow(synth::flow_file(shape), ignored);
    FlowRecord flow = original;
    EXPECT_EQ(erase_command(flow, 9), 9u);
    ASSERT_EQ(flow.commands.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_EQ(flow.commands[i], original.commands[i < 9 ? i : i + 1]);
    formats::payload_as<Payload19>(flow.commands[10].payload).text = "edited";
    EXPECT_EQ(flow.commands[9], original.commands[10]);
    EXPECT_EQ(original.commands[11], read_flow(synth::flow_file(shape), ignored).commands[11]);
    erase_command(flow, 10);  // the last one
    EXPECT_EQ(flow.commands.size(), 10u);
}

TEST(Copies, ABoxCopiesAndComparesAfterAMove) {
    Boxed<Payload14> box;
    (*box).short_8 = 7;
    Boxed<Payload14> moved = std::move(box);
    EXPECT_EQ((*moved).short_8, 7);
    const Boxed<Payload14> copy = box;  // NOLINT(bugprone-use-after-move): the subject
    EXPECT_EQ(copy, box);
    EXPECT_NE(copy, moved);
    Boxed<Payload14> target;
    target = box;
    EXPECT_EQ(target, box);
    target = moved;
    EXPECT_EQ((*target).short_8, 7);
}

// ---- Field lists ----------------------------------------------------------------------------

namespace {

template <class List>
struct ElementOf;
template <class T>
struct ElementOf<std::vector<T>> {
    using type = T;
};
template <class T>
struct ElementOf<CountedArray<T>> {
    using type = T;
};
template <class T, std::size_t N>
struct ElementOf<std::array<T, N>> {
    using type = T;
};
template <class T>
struct ElementOf<std::vector<Element<T>>> {
    using type = T;
};
template <class T>
struct ElementOf<CountedArray<Element<T>>> {
    using type = T;
};

// Walks a record's field list into every list it holds, and the lists of their elements, and of
// every payload layout: for each list, the element kind's least file size beside the size of a
// default element of that kind, as the field list writes it (empty texts and lists, an
// uncovered tag). Counted lists rely on that least size to reject counts before allocating.
class LeastSizes {
  public:
    struct Seen {
        ListKind list;
        std::size_t least = 0;  // 0: a list of fixed length, which has no count to check
        std::size_t written = 0;
    };
    std::vector<Seen> seen;

    template <class... T>
    void operator()(const T&... fields) {
        (visit(fields), ...);
    }
    template <class List>
    void list(ListKind kind, const List&) {
        using T = typename ElementOf<List>::type;
        Seen s{kind};
        if constexpr (MinSized<T>) {
            s.least = T::min_file_size;
            ByteCounter counter;
            counter(blank<T>());
            s.written = counter.size();
        }
        seen.push_back(s);
        visit(blank<T>());
    }
    template <class Tag, class Payload>
    void tagged(const Tag&, const Payload&) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (visit(blank<unboxed_t<std::variant_alternative_t<I + 1, Payload>>>()), ...);
        }
        (std::make_index_sequence<std::variant_size_v<Payload> - 1>{});
    }

  private:
    template <class T>
    void visit(const T& field) {
        if constexpr (HasFields<LeastSizes, const T>) fields(*this, field);
    }
};

}  // namespace

// Every list that a stage holds, at any depth, and so every element kind of the formats.
TEST(FieldLists, EveryElementsLeastSizeIsThatOfItsFieldList) {
    LeastSizes walk;
    walk(blank<Stage>());
    std::vector<bool> lists(static_cast<std::size_t>(ListKind::effect) + 1);
    for (const LeastSizes::Seen& s : walk.seen) {
        SCOPED_TRACE(list_label(s.list));
        lists[static_cast<std::size_t>(s.list)] = true;
        if (s.list == ListKind::slot) {
            EXPECT_EQ(s.least, 0u);
        } else {
            EXPECT_NE(s.least, 0u);
            EXPECT_EQ(s.written, s.least);
        }
    }
    for (std::size_t k = 0; k < lists.size(); ++k) {
        EXPECT_TRUE(lists[k]) << list_label(static_cast<ListKind>(k)) << " not reached";
    }
}

TEST(FieldLists, FixedSizesAreThoseOfTheLayoutTable) {
    for (int number : synth::covered_command_numbers()) {
        SCOPED_TRACE(number);
        const std::size_t index = TagLayouts<Payload>::index(static_cast<std::int8_t>(number));
        ASSERT_NE(index, 0u);
        // Every payload of fixed size has the size of its layout; 17 and 19 vary with the text.
        const auto fixed_size_of = []<std::size_t I>(std::integral_constant<std::size_t, I>) {
            if constexpr (I == 0) {
                return std::size_t{0};
            } else {
                return fixed_file_size<unboxed_t<std::variant_alternative_t<I, Payload>>>();
            }
        };
        std::size_t fixed = 0;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I == index ? (void)(fixed = fixed_size_of(std::integral_constant<std::size_t, I>{}))
                         : void()),
             ...);
        }
        (std::make_index_sequence<std::variant_size_v<Payload>>{});
        const bool text = number == 17 || number == 19;
        EXPECT_EQ(fixed, text ? 0u : static_cast<std::size_t>(synth::payload_size(number)));
    }
    EXPECT_EQ(fixed_file_size<ConditionRecord>(), 42u);
    EXPECT_EQ(fixed_file_size<AuxConditionRecord>(), 38u);
    EXPECT_EQ(fixed_file_size<FlowRecord>(), 0u);
}

// ---- Elements of a stage read from a source ---------------------------------------------

namespace {

// Palette characters of different sizes, an uncovered command in characters 1 and 2 and in a
// numbered character, an uncovered effect in an item.
synth::StageSpec varied_stage() {
    synth::StageSpec shape;
    shape.text_a = "varied";
    shape.records_a = 2;
    for (int i = 0; i < 7; ++i) {
        synth::CharacterSpec c{"chara " + std::to_string(i), {}};
        for (int f = 0; f <= i % 3; ++f)
            c.flows.push_back({"f" + std::to_string(f), f, 1, {{19, "t"}, {17, "u"}, {27, ""}}});
        if (i == 1 || i == 2) c.flows[0].commands.push_back({3, ""});
        shape.palette.push_back(c);
    }
    shape.items = {{"item", {2, 3}}, {"uncovered", {1, 3}}};
    shape.numbered_records_a = 1;
    shape.numbered_characters = {{"n", {{"g", 1, 0, {{3, ""}}}}}, {"m", {}}};
    shape.numbered_items = {{"j", {3}}};
    shape.records_b = 1;
    shape.slot_texts = {"s"};
    return shape;
}

// The file's bytes in a buffer that only the stage read from them keeps alive.
Source owned(const File& file) {
    auto bytes = std::make_shared<const File>(file);
    return {bytes, *bytes};
}

// Writes as a run does: in chunks to a sink.
File written(const Stage& stage, const DiagnosticSink& diagnostics) {
    File out;
    const ByteSink sink = [&](std::span<const std::uint8_t> chunk) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    };
    write_stage(stage, sink, diagnostics);
    return out;
}

// Calls `check(element, held)` for each element of each list of a stage read from a source,
// beside the same element of the stage held whole.
template <class Check>
void each_element(const Stage& from_source, const Stage& held, Check check) {
    const auto lists = [&](const auto& a, const auto& b) {
        ASSERT_EQ(a.count, b.count);
        ASSERT_EQ(a.elements.size(), b.elements.size());
        for (std::size_t i = 0; i < a.elements.size(); ++i) {
            SCOPED_TRACE(i);
            check(a.elements[i], *b.elements[i].held());
        }
    };
    lists(from_source.palettes.records_a, held.palettes.records_a);
    lists(from_source.palettes.characters, held.palettes.characters);
    lists(from_source.palettes.items, held.palettes.items);
    lists(from_source.numbered_records_a, held.numbered_records_a);
    lists(from_source.numbered_characters, held.numbered_characters);
    lists(from_source.numbered_items, held.numbered_items);
    lists(from_source.records_b, held.records_b);
}

}  // namespace

TEST(SourceStage, ElementsStayCheckedBytesAndWriteBackExactly) {
    const File file = synth::stage_file(varied_stage(), 9);
    Printed printed;
    const Stage held = read_stage(file, printed.sink());
    const std::string read_lines = printed.take();
    // Palette characters 1 and 2, the item, the numbered character.
    EXPECT_EQ(read_lines, repeated(command_line, 2) + effect_line + command_line);
    const Stage from_source = read_stage(owned(file), printed.sink());
    EXPECT_EQ(printed.take(), read_lines);

    each_element(from_source, held, [](const auto& element, const auto& record) {
        ASSERT_EQ(element.held(), nullptr);
        const ElementBytes& b = *element.bytes();
        EXPECT_TRUE(b.canonical);
        // Exactly the record's bytes, and the diagnostics they hold.
        Printed lines;
        const File bytes(b.bytes().begin(), b.bytes().end());
        EXPECT_EQ(bytes, write_bytes(record, &lines.sink()));
        const std::string expected = lines.take();
        std::string counted;
        for (std::size_t d = 0; d < diagnostic_kinds; ++d) {
            counted += repeated(diagnostic_line(static_cast<Diagnostic>(d)), b.uncovered[d]);
        }
        EXPECT_EQ(counted, expected);
    });
    EXPECT_EQ(from_source, held);
    EXPECT_EQ(written(from_source, printed.sink()), file);
    EXPECT_EQ(printed.take(), read_lines);
}

// Characters read into records at once keep their flows as checked bytes, report what a full
// read reports and write back the same bytes, canonical or not.
TEST(SourceStage, HeldCharactersAreRecordsOfCheckedFlows) {
    synth::StageSpec shape = varied_stage();
    shape.palette[2].name_form = synth::TextForm::early_zero;
    const File file = synth::stage_file(shape, 9);
    Printed printed;
    const Stage held = read_stage(file, printed.sink());
    const std::string read_lines = printed.take();
    const std::string written_lines = (written(held, printed.sink()), printed.take());
    constexpr std::array<std::size_t, 2> characters = {1, 2};
    const Stage from_source = read_stage(owned(file), printed.sink(), characters);
    EXPECT_EQ(printed.take(), read_lines);
    const auto& palette = from_source.palettes.characters.elements;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        SCOPED_TRACE(i);
        const bool is_held = i == 1 || i == 2;
        ASSERT_EQ(palette[i].held() != nullptr, is_held);
        if (!is_held) continue;
        EXPECT_EQ(*palette[i].held(), held.palettes.characters.elements[i].record());
        for (const auto& flow : palette[i].held()->flows) EXPECT_NE(flow.bytes(), nullptr);
    }
    EXPECT_EQ(written(from_source, printed.sink()), write_held(held));
    EXPECT_EQ(printed.take(), written_lines);
}

TEST(SourceStage, ElementsNotCanonicalAreWrittenAsTheirRecordsWouldBe) {
    using Form = synth::TextForm;
    using synth::CharacterSpec;
    struct Case {
        const char* what;
        // The stored form, and the form reading and writing back gives.
        std::function<void(CharacterSpec&)> stored, canonical;
    };
    const Case cases[] = {
        {"a name with bytes after an early zero",
         [](CharacterSpec& c) { c.name_form = Form::early_zero; }, nullptr},
        {"a name without its zero", [](CharacterSpec& c) { c.name_form = Form::no_zero; }, nullptr},
        {"a name of count 0", [](CharacterSpec& c) { c.name_form = Form::count_zero; },
         [](CharacterSpec& c) { c.name.clear(); }},
        {"a name of a negative count", [](CharacterSpec& c) { c.name_form = Form::count_negative; },
         [](CharacterSpec& c) { c.name.clear(); }},
        {"an empty name with bytes after its zero",
         [](CharacterSpec& c) {
             c.name.clear();
             c.name_form = Form::early_zero;
         },
         [](CharacterSpec& c) { c.name.clear(); }},
        {"a message text without its zero",
         [](CharacterSpec& c) { c.flows[0].commands[0].text_form = Form::no_zero; }, nullptr},
        {"a message text of count 0",
         [](CharacterSpec& c) { c.flows[0].commands[0].text_form = Form::count_zero; },
         [](CharacterSpec& c) { c.flows[0].commands[0].text.clear(); }},
        {"a negative count of flows",
         [](CharacterSpec& c) {
             c.flows.clear();
             c.empty_flows_count = -1;
         },
         [](CharacterSpec& c) { c.flows.clear(); }},
        {"negative counts of conditions, aux conditions and commands",
         [](CharacterSpec& c) {
             c.flows.push_back({"negative", -2, -1, {}, Form::canonical, -7});
         },
         [](CharacterSpec& c) {
             c.flows.push_back({"negative", 0, 0, {}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        synth::StageSpec stored = varied_stage();
        synth::StageSpec canonical = varied_stage();
        for (synth::StageSpec* shape : {&stored, &canonical}) {
            for (CharacterSpec& character : shape->palette) character.name = "chara name";
            for (CharacterSpec& character : shape->palette)
                character.flows[0].commands[0].text = "msg";
            shape->numbered_characters[1] = shape->palette[0];
        }
        // In a palette character between others, and in the last numbered character.
        for (CharacterSpec* character : {&stored.palette[3], &stored.numbered_characters[1]}) {
            c.stored(*character);
        }
        for (CharacterSpec* character :
             {&canonical.palette[3], &canonical.numbered_characters[1]}) {
            if (c.canonical) c.canonical(*character);
        }
        const File file = synth::stage_file(stored, 5);
        const File expected = synth::stage_file(canonical, 5);
        ASSERT_NE(file, expected);

        Printed printed;
        const Stage from_source = read_stage(owned(file), printed.sink());
        EXPECT_FALSE(from_source.palettes.characters.elements[3].bytes()->canonical);
        EXPECT_FALSE(from_source.numbered_characters.elements[1].bytes()->canonical);
        EXPECT_TRUE(from_source.palettes.characters.elements[2].bytes()->canonical);
        const std::string read_lines = printed.take();
        EXPECT_EQ(written(from_source, printed.sink()), expected);
        EXPECT_EQ(printed.take(), read_lines);
        EXPECT_EQ(write_held(read_held(file)), expected);
    }
}

TEST(SourceStage, ErrorsAndDiagnosticsAreThoseOfAFullRead) {
    synth::StageSpec shape = varied_stage();
    shape.palette[4].name_form = synth::TextForm::early_zero;
    shape.palette[5].flows[0].conditions = -1;
    const File file = synth::stage_file(shape, 9);
    // Every other byte up to the slot table, whose 1000 slots are all alike; a few in it.
    const std::size_t slots = file.size() - 4 - 1000 * 12 - 2;
    for (std::size_t cut = 600; cut < file.size(); cut += cut < slots ? 2 : 97) {
        SCOPED_TRACE(cut);
        const File part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        Printed printed;
        std::string held_error, source_error;
        std::vector<FormatError::Step> held_path, source_path;
        try {
            (void)read_stage(part, printed.sink());
        } catch (const FormatError& e) {
            held_error = e.what();
            held_path = e.path();
        }
        const std::string held_lines = printed.take();
        // Kept as bytes, or the broken characters and one before them read into records.
        for (const std::vector<std::size_t>& characters :
             {std::vector<std::size_t>{}, std::vector<std::size_t>{1, 4, 5}}) {
            source_error.clear();
            source_path.clear();
            try {
                (void)read_stage(owned(part), printed.sink(), characters);
            } catch (const FormatError& e) {
                source_error = e.what();
                source_path = e.path();
            }
            EXPECT_EQ(printed.take(), held_lines);
            EXPECT_FALSE(held_error.empty());
            EXPECT_EQ(source_error, held_error);
            EXPECT_EQ(source_path, held_path);
        }
    }
}

TEST(SourceStage, ElementsKeepTheirSourceAlive) {
    const File file = synth::stage_file(varied_stage(), 9);
    Source source = owned(file);
    const std::weak_ptr<const void> bytes = source.owner;
    std::optional<Stage> stage = read_stage(source, ignored);
    source = {};
    EXPECT_FALSE(bytes.expired());
    EXPECT_EQ(written(*stage, ignored), file);
    const Stage copy = *stage;
    stage.reset();
    EXPECT_FALSE(bytes.expired());
    EXPECT_EQ(written(copy, ignored), file);
}

TEST(SourceStage, AnElementIsParsedWhenItsRecordIsAskedFor) {
    const File file = synth::stage_file(varied_stage(), 9);
    const Stage held = read_held(file);
    Printed printed;
    Stage from_source = read_stage(owned(file), printed.sink());
    const std::string read_lines = printed.take();
    auto& element = from_source.palettes.characters.elements[1];
    ASSERT_EQ(element.held(), nullptr);
    EXPECT_EQ(element.record(), *held.palettes.characters.elements[1].held());
    EXPECT_NE(element.held(), nullptr);
    EXPECT_EQ(printed.take(), "");  // reading the bytes reported their diagnostics
    EXPECT_EQ(written(from_source, printed.sink()), file);
    EXPECT_EQ(printed.take(), read_lines);
}

TEST(SourceStage, ElementsAreReplacedByAssignment) {
    const File file = synth::stage_file(varied_stage(), 9);
    CharacterRecord tmpl =
        read_character(synth::character_file({"template", {{"f", 1, 1, {{4, ""}}}}}), ignored);
    Stage held = read_held(file);
    Stage from_source = read_stage(owned(file), ignored);
    const Element<CharacterRecord> shared = shared_element(tmpl);
    for (Stage* stage : {&held, &from_source}) {
        auto& palette = stage->palettes.characters.elements;
        palette[1].record().name = "edited";
        palette[2] = tmpl;
        for (std::size_t i : {std::size_t{3}, std::size_t{4}, std::size_t{6}}) palette[i] = shared;
        stage->numbered_characters.elements[0] = NumberedEntry<CharacterRecord>{5, tmpl};
    }
    tmpl.name = "changed after the copies";
    Printed printed;
    const File expected = write_stage(held, printed.sink());
    const std::string expected_lines = printed.take();
    // Character 1 holds its own uncovered command, each copy of the template one; then the
    // item's uncovered effect and the numbered copy's command.
    EXPECT_EQ(expected_lines, repeated(command_line, 1 + 4) + effect_line + command_line);
    EXPECT_EQ(written(from_source, printed.sink()), expected);
    EXPECT_EQ(printed.take(), expected_lines);
    EXPECT_EQ(from_source, held);
}

// A run of adjacent elements goes to the sink straight from the source: as one chunk when it
// fits in one, in chunks of the chunk size otherwise, so that a sink never gets more at once.
TEST(SourceStage, AdjacentElementsAreCopiedAsOneRunStraightFromTheSource) {
    synth::StageSpec shape = varied_stage();
    for (int i = 0; i < 400; ++i) shape.palette.push_back(shape.palette[2]);
    const File file = synth::stage_file(shape, 9);
    const Source source = owned(file);
    const Stage stage = read_stage(source, ignored);
    const auto& palette = stage.palettes.characters.elements;
    const std::uint8_t* first = palette.front().bytes()->bytes().data();
    const ElementBytes& last = *palette.back().bytes();
    const auto palette_bytes = static_cast<std::size_t>(last.bytes().data() + last.size - first);
    ASSERT_GT(palette_bytes, ByteWriter::direct_run);
    const std::size_t default_chunk = std::size_t{1} << 20;
    ASSERT_LT(palette_bytes, default_chunk);

    for (const std::size_t chunk : {default_chunk, ByteWriter::direct_run}) {
        SCOPED_TRACE(chunk);
        File out;
        std::vector<std::span<const std::uint8_t>> chunks;
        const ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            chunks.push_back(bytes);
        };
        ByteWriter writer(sink, nullptr, chunk);
        writer(stage);
        writer.flush();
        EXPECT_EQ(out, file);
        // The chunks that hold the palette's run, one after the other in the source.
        std::size_t pieces = 0, covered = 0;
        for (const auto& c : chunks) {
            EXPECT_LE(c.size(), chunk);
            if (c.data() == first + covered) {
                ++pieces;
                covered += c.size();
            }
        }
        EXPECT_EQ(covered, palette_bytes);
        EXPECT_EQ(pieces, (palette_bytes + chunk - 1) / chunk);
    }
}

TEST(SourceStage, ElementsAreEqualWhenTheyWriteTheSameBytes) {
    const File file = synth::stage_file(varied_stage(), 9);
    const Stage held = read_held(file);
    const Stage from_source = read_stage(owned(file), ignored);
    const auto& a = held.palettes.characters.elements;
    const auto& b = from_source.palettes.characters.elements;
    EXPECT_EQ(a[2], b[2]);
    EXPECT_NE(a[2], b[3]);
    EXPECT_EQ(shared_element(*a[4].held()), b[4]);
    EXPECT_NE(shared_element(*a[4].held()), a[5]);
}

// ---- Bad input ----------------------------------------------------------------------------

TEST(BadInput, EveryTruncationOfAStageIsAnErrorWithItsOffset) {
    synth::StageSpec shape;
    shape.text_a = "t";
    shape.records_a = 1;
    shape.palette = {{"c", {{"f", 1, 1, {{19, "m"}, {17, "r"}, {14, ""}}}}}};
    shape.items = {{"i", {2, 3}}};
    shape.numbered_characters = {{"n", {{"g", 1, 0, {{27, ""}}}}}};
    shape.records_b = 1;
    shape.slot_texts = {"s"};
    const File file = synth::stage_file(shape);
    for (std::size_t cut = 0; cut < file.size(); cut += (cut < 2000 ? 1 : 97)) {
        SCOPED_TRACE(cut);
        const File part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        try {
            (void)read_held(part);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_LE(e.offset(), cut);
        }
    }
}

TEST(BadInput, ErrorsNameTheElementPath) {
    synth::StageSpec shape;
    shape.palette = {{"a", {}}, {"b", {{"f", 0, 0, {}}, {"g", 0, 0, {{1, ""}, {19, "text"}}}}}};
    const File file = synth::stage_file(shape);
    // Cut inside the text of the second command of flow 1 of palette character 1.
    const File part(file.begin(), file.end() - 12000 - 4 - 16 - 8 - 4 - 104 - 3);
    try {
        (void)read_held(part);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        const std::vector<FormatError::Step> path = {
            {ListKind::palette_character, 1}, {ListKind::flow, 1}, {ListKind::command, 1}};
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.path_text(), "palette character 1, flow 1, command 1");
        EXPECT_EQ(std::string(e.what()).rfind("palette character 1, flow 1, command 1: ", 0), 0u);
        EXPECT_NE(std::string(e.what()).find(" at byte " + std::to_string(e.offset())),
                  std::string::npos);
    }
}

TEST(BadInput, HugeCountsAreRejectedBeforeAnyAllocation) {
    struct Case {
        const char* what;
        std::size_t at;  // offset of the count in an all-empty stage
        std::int32_t count;
        FormatFault fault;
        ListKind list;  // for a list's count
    };
    const Case cases[] = {
        {"text_a", 432, 0x7FFFFFFF, FormatFault::text_count_too_large, {}},
        {"records_a", 660, 0x7FFFFFFF, FormatFault::count_too_large, ListKind::palette_record_a},
        {"characters", 664, 100000000, FormatFault::count_too_large, ListKind::palette_character},
        {"items", 668, 0x40000000, FormatFault::count_too_large, ListKind::palette_item},
        {"numbered characters", 676, 0x7FFFFFFF, FormatFault::count_too_large,
         ListKind::numbered_character},
        {"records_b", 684, 200, FormatFault::count_too_large, ListKind::record_b},
        {"slot text", 692 + 8, 101, FormatFault::slot_text_too_long, {}},
        {"slot text", 692 + 8, 0x7FFFFFFF, FormatFault::slot_text_too_long, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File file(12696, 0);
        put32(file, c.at, c.count);
        try {
            (void)read_held(file);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.fault(), c.fault);
            EXPECT_EQ(e.offset(), c.at);
            EXPECT_EQ(e.count(), c.count);
            EXPECT_EQ(e.bytes_left(), 12696 - c.at - 4);
            if (c.fault == FormatFault::count_too_large) {
                EXPECT_EQ(e.counted_list(), c.list);
            }
        }
    }
}

TEST(BadInput, EndOfDataSaysWhatWasBeingRead) {
    struct Case {
        bool flow;  // a flow file, else a character file
        std::size_t cut;
        Reading reading;
        std::size_t bytes_left;
    };
    // A flow: head_int, ten head bytes, int_1, text count 3 and its bytes, the counts of its
    // lists, then its one command: a six-byte header and a common block.
    const File flow = synth::flow_file({"ab", 0, 0, {{1, ""}}});
    // A character: head_int, seven head bytes, four 2-byte integers, then byte_1 at 19.
    const File character = synth::character_file({"c", {}});
    const Case cases[] = {
        {true, 2, Reading::int32, 2},   {true, 4, Reading::block, 0},
        {true, 20, Reading::int32, 2},  {true, 30, Reading::int32, 1},
        {true, 43, Reading::int16, 0},  {true, 46, Reading::int16, 1},
        {true, 48, Reading::block, 0},  {false, 19, Reading::byte, 0},
        {false, 18, Reading::int16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        try {
            if (c.flow) {
                (void)read_flow(std::span(flow).first(c.cut), ignored);
            } else {
                (void)read_character(std::span(character).first(c.cut), ignored);
            }
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.fault(), FormatFault::end_of_data);
            EXPECT_EQ(e.reading(), c.reading);
            EXPECT_EQ(e.bytes_left(), c.bytes_left);
            EXPECT_EQ(e.offset(), c.cut - c.bytes_left);
        }
    }
}

TEST(BadInput, HugeCountsInsideAFlow) {
    for (std::size_t at : {18u, 22u, 26u, 30u}) {
        SCOPED_TRACE(at);
        File file(34, 0);
        put32(file, at, 0x7FFFFFF0);
        EXPECT_THROW((void)read_flow(file, ignored), FormatError);
    }
    // A count that fits exactly is fine: two 42-byte conditions.
    File file(34 + 84, 0);
    put32(file, 22, 2);
    EXPECT_EQ(read_flow(file, ignored).conditions.size(), 2u);
}

TEST(BadInput, ASlotTextOver100BytesIsNeverWritten) {
    Stage stage;
    stage.slot_table[5].text.count = 101;
    EXPECT_THROW((void)write_held(stage), FormatError);
}
