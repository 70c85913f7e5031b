#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/character.hpp"
#include "formats/flow.hpp"
#include "formats/item.hpp"
#include "formats/stage.hpp"
#include "tests/builder.hpp"

using namespace formats;
using File = synth::Bytes;

namespace {

template <class T>
File write_bytes(const T& record) {
    ByteWriter out;
    out(record);
    return std::move(out).take_bytes();
}

// Reads one record and says how many bytes it took.
template <class T>
T read_bytes(const File& bytes, std::size_t* consumed = nullptr) {
    ByteReader in(bytes);
    T record;
    in(record);
    if (consumed) *consumed = in.offset();
    return record;
}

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

std::string repeated(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

}  // namespace

// ---- Layout facts -------------------------------------------------------------------------

TEST(StageLayout, AllEmptyStageIs12696BytesAndWritesBackIdentically) {
    const File zeros(12696, 0);
    const Stage stage = read_stage(zeros);
    EXPECT_EQ(write_stage(stage), zeros);
    EXPECT_EQ(write_stage(Stage{}).size(), 12696u);
}

TEST(StageLayout, TextACountFivePutsBlockCAt441) {
    File file(12696 + 5, 0);
    put32(file, 432, 5);
    std::memcpy(file.data() + 436, "abcd", 5);
    file[441] = 0xC1;        // first byte of block_c
    file[441 + 223] = 0xC2;  // last byte of block_c
    const Stage stage = read_stage(file);
    EXPECT_EQ(stage.text_a.count, 5);
    EXPECT_EQ(stage.text_a.bytes, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 0}));
    EXPECT_EQ(stage.block_c.front(), 0xC1);
    EXPECT_EQ(stage.block_c.back(), 0xC2);
    EXPECT_EQ(write_stage(stage), file);
}

TEST(StageLayout, TextCountsOfOneAndBelowKeepTheirCountAndHaveNoBytes) {
    for (std::int32_t count : {1, 0, -1, -70000}) {
        SCOPED_TRACE(count);
        File file(12696, 0);
        put32(file, 432, count);
        file[436] = 0xC1;
        const Stage stage = read_stage(file);
        EXPECT_EQ(stage.text_a.count, count);
        EXPECT_TRUE(stage.text_a.bytes.empty());
        EXPECT_EQ(stage.block_c.front(), 0xC1);
        EXPECT_EQ(write_stage(stage), file);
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
    const Stage stage = read_stage(file);
    EXPECT_EQ(stage.slot_table[0].text.count, 100);
    EXPECT_EQ(stage.slot_table[1].value_1, 0x55);
    EXPECT_EQ(write_stage(stage), file);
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
    const CharacterRecord plain = read_character(file);
    file.insert(file.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(read_character(file), plain);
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
    const FlowRecord flow = read_flow(file);
    EXPECT_EQ(flow.commands.size(), synth::covered_command_numbers().size());
    EXPECT_EQ(write_bytes(flow), file);
    file.push_back(9);
    EXPECT_EQ(read_flow(file), flow);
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

TEST(Diagnostics, UncoveredCommandNumbersPrintOnceOnReadAndOnceOnWrite) {
    for (int stored : {3, 0, 40, 127, 200, 18}) {
        SCOPED_TRACE(stored);
        File bytes = {1, 2, 3, 4, 5, static_cast<std::uint8_t>(stored), 0xEE};
        testing::internal::CaptureStdout();
        std::size_t consumed = 0;
        const auto command = read_bytes<CommandRecord>(bytes, &consumed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), command_line);
        EXPECT_EQ(consumed, 6u);  // reading goes on right after the header
        EXPECT_EQ(command.payload.index(), 0u);
        testing::internal::CaptureStdout();
        const File written = write_bytes(command);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), command_line);
        EXPECT_EQ(written, File(bytes.begin(), bytes.begin() + 6));
    }
}

TEST(Diagnostics, UncoveredEffectNumbersPrintOnceOnReadAndOnceOnWrite) {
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
    testing::internal::CaptureStdout();
    const auto item = read_bytes<ItemRecord>(e.out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), effect_line);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_bytes(item), e.out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), effect_line);
}

TEST(Diagnostics, EveryUncoveredCommandInAFlowPrintsItsLine) {
    synth::FlowSpec shape{"", 0, 0, {{3, ""}, {1, ""}, {4, ""}, {13, ""}}};
    const File file = synth::flow_file(shape);
    testing::internal::CaptureStdout();
    const FlowRecord flow = read_flow(file);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), repeated(command_line, 3));
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_bytes(flow), file);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), repeated(command_line, 3));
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
    const Stage stage = read_stage(file);
    EXPECT_EQ(stage.palettes.records_a.count, 3);
    ASSERT_EQ(stage.palettes.characters.elements.size(), 6u);
    EXPECT_EQ(stage.palettes.characters.elements[4].name, "chara 4");
    EXPECT_EQ(stage.palettes.characters.elements[0].flows[0].commands.size(), every.size());
    EXPECT_EQ(stage.palettes.items.elements[0].effects.elements.size(), 3u);
    EXPECT_EQ(stage.numbered_characters.elements[0].number, 100);
    EXPECT_EQ(stage.numbered_characters.elements[1].record.name, "n1");
    EXPECT_EQ(stage.numbered_items.elements[0].number, 200);
    EXPECT_EQ(stage.records_b.count, 4);
    EXPECT_EQ(stage.slot_table[3].text.count, 7);  // "slot 9" and its zero
    EXPECT_EQ(write_stage(stage), file);
}

TEST(StageRoundTrip, WritingInChunksGivesTheSameBytes) {
    synth::StageSpec shape;
    shape.palette = {{"chara", {{"f", 1, 1, {{19, std::string(40, 'm')}, {11, ""}}}}}};
    shape.slot_texts = {std::string(99, 's')};
    const File file = synth::stage_file(shape);
    const Stage stage = read_stage(file);
    for (std::size_t chunk : {std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
        SCOPED_TRACE(chunk);
        File written;
        std::size_t chunks = 0;
        const ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
            written.insert(written.end(), bytes.begin(), bytes.end());
            ++chunks;
        };
        ByteWriter out(sink, chunk);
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
    const Stage stage = read_stage(file);
    EXPECT_EQ(stage.palettes.characters.count, -2);
    EXPECT_TRUE(stage.palettes.characters.elements.empty());
    EXPECT_EQ(write_stage(stage), file);
}

TEST(StageRoundTrip, BytesAfterTheStageAreAnError) {
    File file(12696 + 3, 0);
    try {
        (void)read_stage(file);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.offset(), 12696u);
        EXPECT_NE(std::string(e.what()).find("3 bytes follow"), std::string::npos);
    }
}

// ---- Copies and list operations -----------------------------------------------------------

namespace {

FlowRecord sample_flow(int tag) {
    synth::FlowSpec shape{"flow " + std::to_string(tag),
                          2,
                          1,
                          {{19, "text " + std::to_string(tag)}, {14, ""}, {17, "raw"}, {27, ""}}};
    return read_flow(synth::flow_file(shape, static_cast<std::uint32_t>(tag)));
}

}  // namespace

TEST(Copies, CharacterCopiesAreDeepAndIndependent) {
    const synth::CharacterSpec shape{"template",
                                     {{"a", 2, 1, {{19, "msg"}, {14, ""}}}, {"b", 1, 0, {}}}};
    const File file = synth::character_file(shape);
    const CharacterRecord tmpl = read_character(file);
    CharacterRecord copy;
    copy.flows.resize(5);
    copy = tmpl;
    ASSERT_EQ(copy.flows.size(), 2u);
    copy.name = "changed";
    copy.variant_number = static_cast<std::int16_t>(copy.variant_number + 3);
    copy.flows[0].conditions[1].value = 99;
    formats::payload_as<Payload19>(copy.flows[0].commands[0].payload).text += " more";
    formats::payload_as<Payload14>(copy.flows[0].commands[1].payload).short_8 = 7;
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
    testing::internal::CaptureStdout();
    copy = no_payload;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(copy.command_number, 3);
    EXPECT_EQ(copy.payload.index(), 0u);
}

TEST(ListOperations, InsertFlow) {
    std::vector<FlowRecord> list = {sample_flow(0), sample_flow(1), sample_flow(2)};
    const FlowRecord extra = sample_flow(9);

    EXPECT_EQ(insert_flow(list, 3, extra), 3u);  // at the end: appends
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3], extra);

    EXPECT_EQ(insert_flow(list, 0, extra), 0u);  // at 0: every flow moves up by one
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], extra);
    EXPECT_EQ(list[1], sample_flow(0));
    EXPECT_EQ(list[3], sample_flow(2));

    // An element of the same list, inserted at a lower index: that flow as it stood before.
    const FlowRecord before = list[3];
    insert_flow(list, 1, list[3]);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[1], before);
    EXPECT_EQ(list[4], before);
    formats::payload_as<Payload19>(list[1].commands[0].payload).text = "edited";
    EXPECT_EQ(list[4], before);
}

TEST(ListOperations, EraseFlowsAndCommands) {
    std::vector<FlowRecord> list;
    for (int i = 0; i < 8; ++i) list.push_back(sample_flow(i));
    EXPECT_EQ(erase_flows(list, 2, 2), 2u);  // empty range
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(erase_flows(list, 5, 8), 5u);
    EXPECT_EQ(erase_flows(list, 1, 3), 1u);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], sample_flow(0));
    EXPECT_EQ(list[1], sample_flow(3));
    EXPECT_EQ(list[2], sample_flow(4));

    synth::FlowSpec shape{"", 0, 0, {}};
    for (int i = 0; i < 12; ++i)
        shape.commands.push_back({i % 2 ? 19 : 27, "c" + std::to_string(i)});
    const FlowRecord original = read_flow(synth::flow_file(shape));
    FlowRecord flow = original;
    EXPECT_EQ(erase_command(flow, 9), 9u);
    ASSERT_EQ(flow.commands.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_EQ(flow.commands[i], original.commands[i < 9 ? i : i + 1]);
    formats::payload_as<Payload19>(flow.commands[10].payload).text = "edited";
    EXPECT_EQ(flow.commands[9], original.commands[10]);
    EXPECT_EQ(original.commands[11], read_flow(synth::flow_file(shape)).commands[11]);
    erase_command(flow, 10);  // the last one
    EXPECT_EQ(flow.commands.size(), 10u);
}

// ---- Palette characters left in the file -----------------------------------------------------

namespace {

// A stage whose palette characters differ in size, with an uncovered command in characters 1
// and 2 and one in a numbered character.
File placed_stage_file() {
    synth::StageSpec shape;
    shape.text_a = "placed";
    shape.records_a = 2;
    for (int i = 0; i < 7; ++i) {
        synth::CharacterSpec c{"chara " + std::to_string(i), {}};
        for (int f = 0; f <= i % 3; ++f)
            c.flows.push_back({"f" + std::to_string(f), f, 1, {{19, "t"}, {27, ""}}});
        if (i == 1 || i == 2) c.flows[0].commands.push_back({3, ""});
        shape.palette.push_back(c);
    }
    shape.items = {{"item", {2, 3}}};
    shape.numbered_characters = {{"n", {{"g", 1, 0, {{3, ""}}}}}};
    shape.records_b = 1;
    shape.slot_texts = {"s"};
    return synth::stage_file(shape, 9);
}

File written_with(const Stage& stage, const ListPlaces& places) {
    File written;
    const ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
        written.insert(written.end(), bytes.begin(), bytes.end());
    };
    write_stage(stage, places, sink);
    return written;
}

}  // namespace

TEST(PlacedPalette, CharactersNotHeldAreReadThenCopiedBackFromTheFile) {
    const File file = placed_stage_file();
    const Stage full = read_stage(file);
    ListPlaces places;
    places.hold = [](std::size_t i) { return i % 3 == 0; };
    const Stage placed = read_stage(file, places);

    const auto& elements = placed.palettes.characters.elements;
    ASSERT_EQ(elements.size(), 7u);
    ASSERT_EQ(places.bounds.size(), 8u);
    Stage filled = placed;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        const CharacterRecord& expected = full.palettes.characters.elements[i];
        EXPECT_EQ(places.from_file[i], i % 3 != 0);
        EXPECT_EQ(elements[i], i % 3 == 0 ? expected : CharacterRecord{});
        // Each place holds exactly that character's bytes.
        const auto at = std::span<const std::uint8_t>(file).subspan(places.bounds[i]);
        EXPECT_EQ(read_character(at), expected);
        EXPECT_EQ(places.bounds[i + 1] - places.bounds[i], write_bytes(expected).size());
        filled.palettes.characters.elements[i] = expected;
    }
    EXPECT_EQ(filled, full);  // nothing else of the stage differs
    EXPECT_EQ(written_with(placed, places), file);
}

TEST(PlacedPalette, ReplacedCharactersAreWrittenFromTheirRecords) {
    const File file = placed_stage_file();
    Stage full = read_stage(file);
    ListPlaces places;
    places.hold = [](std::size_t i) { return i == 1; };
    Stage placed = read_stage(file, places);

    // Change the held character, replace two that were left in the file.
    for (Stage* s : {&full, &placed}) {
        auto& palette = s->palettes.characters.elements;
        palette[1].name = "edited";
        palette[4] = full.palettes.characters.elements[2];
        palette[6] = CharacterRecord{};
    }
    places.from_file[4] = places.from_file[6] = false;
    EXPECT_EQ(written_with(placed, places), write_stage(full));

    placed.palettes.characters.elements.emplace_back();
    EXPECT_THROW(written_with(placed, places), std::logic_error);
}

TEST(PlacedPalette, DiagnosticsPrintAsOftenAsWithEveryCharacterHeld) {
    const File file = placed_stage_file();
    ListPlaces places;
    places.hold = [](std::size_t i) { return i == 1; };
    testing::internal::CaptureStdout();
    const Stage placed = read_stage(file, places);
    // Characters 1 and 2, then the numbered character.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), repeated(command_line, 3));
    EXPECT_EQ(places.diagnostics.size(), 1u);  // character 2's, which was not held
    testing::internal::CaptureStdout();
    (void)written_with(placed, places);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), repeated(command_line, 3));

    // A replaced character's lines are gone with it.
    Stage edited = placed;
    edited.palettes.characters.elements[2] = CharacterRecord{};
    places.from_file[2] = false;
    testing::internal::CaptureStdout();
    (void)written_with(edited, places);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), repeated(command_line, 2));
}

TEST(PlacedPalette, ErrorsAreThoseOfAFullRead) {
    const File file = placed_stage_file();
    for (std::size_t cut = 600; cut < file.size(); cut += 7) {
        SCOPED_TRACE(cut);
        const File part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        std::string full_error, placed_error;
        testing::internal::CaptureStdout();
        try {
            (void)read_stage(part);
        } catch (const FormatError& e) {
            full_error = e.what();
        }
        const std::string full_lines = testing::internal::GetCapturedStdout();
        ListPlaces places;
        places.hold = [](std::size_t i) { return i == 0; };
        testing::internal::CaptureStdout();
        try {
            (void)read_stage(part, places);
        } catch (const FormatError& e) {
            placed_error = e.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), full_lines);
        EXPECT_FALSE(full_error.empty());
        EXPECT_EQ(placed_error, full_error);
    }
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
            (void)read_stage(part);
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
        (void)read_stage(part);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.path(), "palette character 1, flow 1, command 1");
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
    };
    const Case cases[] = {
        {"text_a", 432, 0x7FFFFFFF},
        {"records_a", 660, 0x7FFFFFFF},
        {"characters", 664, 100000000},
        {"items", 668, 0x40000000},
        {"numbered characters", 676, 0x7FFFFFFF},
        {"records_b", 684, 200},
        {"slot text", 692 + 8, 101},
        {"slot text", 692 + 8, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File file(12696, 0);
        put32(file, c.at, c.count);
        try {
            (void)read_stage(file);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.offset(), c.at);
        }
    }
}

TEST(BadInput, HugeCountsInsideAFlow) {
    for (std::size_t at : {18u, 22u, 26u, 30u}) {
        SCOPED_TRACE(at);
        File file(34, 0);
        put32(file, at, 0x7FFFFFF0);
        EXPECT_THROW((void)read_flow(file), FormatError);
    }
    // A count that fits exactly is fine: two 42-byte conditions.
    File file(34 + 84, 0);
    put32(file, 22, 2);
    EXPECT_EQ(read_flow(file).conditions.size(), 2u);
}

TEST(BadInput, ASlotTextOver100BytesIsNeverWritten) {
    Stage stage;
    stage.slot_table[5].text.count = 101;
    EXPECT_THROW((void)write_stage(stage), FormatError);
}
