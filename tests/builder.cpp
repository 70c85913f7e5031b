/*
 * Builds the synthetic input files for the tests: spec structs describe flows, characters, items
 * and stages, and the emit functions turn them into bytes through an Emitter, nesting from command
 * to flow to character to stage. Bytes that no spec describes come from a pseudo-random pattern,
 * so the same seed and spec give the same file. The Emitter also notes where counts and command
 * numbers land, which lets tests damage exactly those places. input_set makes the plain set, the
 * other set builders enlarge or vary it, and input_files turns a set into named files.
 */
#include "tests/builder.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "program/file_names.hpp"
#include "tests/process.hpp"

namespace synth {

// A linear congruential step that relies on unsigned wrap-around. The byte comes from bits 16 to
// 23, because the low bits of such a generator repeat after short periods.
std::uint8_t Emitter::next_pattern() {
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 16);
}

void Emitter::i16(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    u8(static_cast<std::uint8_t>(u & 0xFF));
    u8(static_cast<std::uint8_t>(u >> 8));
}

void Emitter::i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>(u >> shift));
}

void Emitter::fill(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) u8(next_pattern());
}

// Notes the offset first, so the entry points at the lowest byte of the count. Lengths and list
// sizes must go through here rather than i32, or tests that overwrite counts would miss them.
void Emitter::count(std::int32_t n) {
    count_offsets.push_back(out.size());
    i32(n);
}

// A count of 1 or less has no bytes after it, so an empty canonical text is a bare 1, while "abc"
// is 4, the three letters and a zero.
void Emitter::text(const std::string& s, TextForm form) {
    const auto length = static_cast<std::int32_t>(s.size());
    switch (form) {
        case TextForm::canonical:
            count(length + 1);
            if (s.empty()) return;
            out.insert(out.end(), s.begin(), s.end());
            u8(0);
            return;
        case TextForm::count_zero:
            count(0);
            return;
        case TextForm::count_negative:
            count(-3);
            return;
        case TextForm::early_zero:
            count(length + 6);
            out.insert(out.end(), s.begin(), s.end());
            // The explicit length is needed since the literal begins with a zero byte. For "ab"
            // the count is 8: two letters, a zero, four letters of junk and a last zero.
            for (char b : std::string("\0junk\0", 6)) u8(static_cast<std::uint8_t>(b));
            return;
        case TextForm::no_zero:
            // A one-letter text without its zero would need the count 1, which has no bytes after
            // it, so shorter texts become that bare count and lose their letter.
            count(s.size() < 2 ? 1 : length);
            if (s.size() >= 2) out.insert(out.end(), s.begin(), s.end());
            return;
    }
}

// Payload sizes from the layout table; numbers 17 and 19 without their text's bytes.
static const std::map<int, int>& sizes() {
    static const std::map<int, int> table = {
        {1, 38},   {2, 101},  {5, 101}, {6, 101}, {9, 42},   {10, 58},  {11, 143},
        {12, 143}, {14, 147}, {16, 72}, {17, 82}, {19, 122}, {20, 105}, {21, 106},
        {22, 138}, {23, 62},  {24, 54}, {25, 46}, {39, 46},  {26, 50},  {30, 50},
        {31, 50},  {27, 42},  {29, 78}, {33, 70}, {35, 42},  {38, 58},
    };
    return table;
}

// -1 marks a number without a layout; callers must test for it before casting to an unsigned size.
int payload_size(int command_number) {
    const auto it = sizes().find(command_number);
    return it == sizes().end() ? -1 : it->second;
}

// In ascending order, as the map yields its keys, whatever the order in the table's initializer.
const std::vector<int>& covered_command_numbers() {
    static const std::vector<int> numbers = [] {
        std::vector<int> v;
        for (const auto& [number, size] : sizes()) v.push_back(number);
        return v;
    }();
    return numbers;
}

void emit_command(Emitter& e, const CommandSpec& c) {
    e.fill(5);  // head_int, head_byte
    e.command_number_offsets.push_back(e.out.size());
    e.u8(static_cast<std::uint8_t>(c.number));
    const int size = payload_size(c.number);
    // A number without a layout ends the command here, after six bytes in all.
    if (size < 0) return;
    if (c.number == 17 || c.number == 19) {
        e.fill(14);
        e.text(c.text, c.text_form);
        // 18 is the 14 bytes before the text plus its 4-byte count. For number 19 that leaves 122
        // - 18 = 104 bytes after the text.
        e.fill(static_cast<std::size_t>(size - 18));
    } else {
        e.fill(static_cast<std::size_t>(size));
    }
}

void emit_flow(Emitter& e, const FlowSpec& f) {
    e.fill(18);  // head_int, head_bytes, int_1
    e.text(f.text, f.text_form);
    // A negative count is written as it stands and no conditions follow, since the loop does not
    // run; spread_character uses this for a count of -1.
    e.count(f.conditions);
    for (int i = 0; i < f.conditions; ++i) e.fill(42);
    e.count(f.aux_conditions);
    for (int i = 0; i < f.aux_conditions; ++i) e.fill(38);
    // The substitute count applies only to an empty list, so it can be stored as 0 or, say, -2
    // with no commands after it.
    e.count(f.commands.empty() ? f.empty_commands_count
                               : static_cast<std::int32_t>(f.commands.size()));
    for (const CommandSpec& c : f.commands) emit_command(e, c);
}

void emit_character(Emitter& e, const CharacterSpec& c) {
    e.fill(90);
    e.text(c.name, c.name_form);
    e.fill(53);
    e.count(c.flows.empty() ? c.empty_flows_count : static_cast<std::int32_t>(c.flows.size()));
    for (const FlowSpec& f : c.flows) emit_flow(e, f);
}

void emit_item(Emitter& e, const ItemSpec& item) {
    e.fill(32);
    e.text(item.text, item.text_form);
    e.fill(25);
    e.count(static_cast<std::int32_t>(item.effects.size()));
    for (int number : item.effects) {
        e.fill(5);
        e.u8(static_cast<std::uint8_t>(number));
        // Effects 2 and 3 carry more bytes; another number ends after its six-byte head.
        if (number == 2) e.fill(82);
        if (number == 3) e.fill(42);
    }
}

void emit_record_a(Emitter& e) {
    e.fill(34);
    e.text("record A");
    e.fill(23);
}

void emit_record_b(Emitter& e) {
    e.fill(80);
    e.text("record B");
}

void emit_stage(Emitter& e, const StageSpec& s) {
    e.fill(432);  // head, block_a, int_a, int_b, block_b
    e.text(s.text_a);
    e.fill(224);
    e.count(s.records_a);
    for (int i = 0; i < s.records_a; ++i) emit_record_a(e);
    e.count(static_cast<std::int32_t>(s.palette.size()));
    for (const CharacterSpec& c : s.palette) emit_character(e, c);
    e.count(static_cast<std::int32_t>(s.items.size()));
    for (const ItemSpec& i : s.items) emit_item(e, i);
    e.count(s.numbered_records_a);
    for (int i = 0; i < s.numbered_records_a; ++i) {
        // Written with i32 rather than count, so that count_offsets holds only counts and not the
        // numbers of entries.
        e.i32(i + 7);
        emit_record_a(e);
    }
    e.count(static_cast<std::int32_t>(s.numbered_characters.size()));
    for (std::size_t i = 0; i < s.numbered_characters.size(); ++i) {
        e.i32(static_cast<std::int32_t>(i) + 100);
        emit_character(e, s.numbered_characters[i]);
    }
    e.count(static_cast<std::int32_t>(s.numbered_items.size()));
    for (std::size_t i = 0; i < s.numbered_items.size(); ++i) {
        e.i32(static_cast<std::int32_t>(i) + 200);
        emit_item(e, s.numbered_items[i]);
    }
    e.count(s.records_b);
    for (int i = 0; i < s.records_b; ++i) emit_record_b(e);
    e.fill(4);  // int_c
    // There are 1000 slots whatever slot_texts holds: missing texts are written empty and entries
    // past the thousandth are left out. Their counts are the last 1000 in count_offsets, which the
    // bad-input tests rely on.
    for (std::size_t i = 0; i < 1000; ++i) {
        e.fill(8);
        e.text(i < s.slot_texts.size() ? s.slot_texts[i] : std::string());
    }
    e.fill(4);  // int_d
}

Bytes flow_file(const FlowSpec& f, std::uint32_t seed) {
    Emitter e(seed);
    emit_flow(e, f);
    return e.out;
}

Bytes character_file(const CharacterSpec& c, std::uint32_t seed) {
    Emitter e(seed);
    emit_character(e, c);
    return e.out;
}

Bytes stage_file(const StageSpec& s, std::uint32_t seed) {
    Emitter e(seed);
    emit_stage(e, s);
    return e.out;
}

// "ステージ" in Shift-JIS, and "ソ", whose second byte is the backslash byte.
static const std::string stage_word = "\x83\x58\x83\x65\x81\x5B\x83\x57";
static const std::string so = "\x83\x5C";

static std::vector<CommandSpec> commands(std::initializer_list<int> numbers) {
    std::vector<CommandSpec> v;
    for (int n : numbers) v.push_back({n, n == 19 || n == 17 ? "template text" : ""});
    return v;
}

static FlowSpec plain_flow(int index) {
    return {"flow " + std::to_string(index), 1, index % 2, commands({1, 27})};
}

// For w = 1 and r = 2 the line has world 2, a name ending in 2-3, number 1002 and values 4 to 9.
// Numbers stay distinct as long as no world has more than 1000 rows.
std::string table_csv(const std::vector<int>& rows_per_world) {
    std::string csv = "world,name,number,v1,v2,v3,v4,v5,v6\r\n";
    for (std::size_t w = 0; w < rows_per_world.size(); ++w) {
        for (int r = 0; r < rows_per_world[w]; ++r) {
            const int number = 1000 * static_cast<int>(w) + r;
            csv += std::to_string(w + 1) + "," + stage_word + (r % 3 == 0 ? so : "") +
                   std::to_string(w + 1) + "-" + std::to_string(r + 1) + "," +
                   std::to_string(number);
            for (int v = 1; v <= 6; ++v) csv += "," + std::to_string(static_cast<int>(w) + r + v);
            csv += "\r\n";
        }
    }
    return csv;
}

InputSet input_set(const TableSpec& t) {
    InputSet set;
    set.base.text_a = "base stage";
    set.base.records_a = 2;
    for (int i = 0; i < t.palette_size; ++i) {
        CharacterSpec c{"base " + std::to_string(i), {}};
        for (int f = 0; f < t.flows_per_character; ++f) c.flows.push_back(plain_flow(i + f));
        if (t.flows_per_character > 1) {
            c.flows[0].commands = commands({19, 20, 14, 22, 27, 5, 25, 26, 1, 17, 2, 23});
        }
        // Character 1 ignores flows_per_character and takes progress_flows instead. That must be
        // at least 3, because flow 2 is indexed without a check.
        if (i == 1) {
            c.flows.clear();
            for (int f = 0; f < t.progress_flows; ++f) c.flows.push_back(plain_flow(f));
            c.flows[2].commands = commands({1, 5, 9, 19, 2});
        }
        set.base.palette.push_back(c);
    }
    set.base.items = {{"item", {2, 3}}};
    set.base.numbered_records_a = 1;
    set.base.numbered_characters = {{"numbered", {plain_flow(0)}}};
    set.base.numbered_items = {{"numbered item", {3}}};
    set.base.records_b = 2;
    set.base.slot_texts = {"slot 0", "", "slot 2"};

    set.default_template = {"default", {plain_flow(0), plain_flow(1)}};

    set.stage_template.name = "template";
    for (int f = 0; f < 17; ++f) set.stage_template.flows.push_back(plain_flow(f));
    FlowSpec& flow0 = set.stage_template.flows[0];
    flow0.commands = commands({20});
    // Makes twenty commands with the 20 already there: indexes 1 and 18 take the row command
    // number, the rest go by parity, so index 2 is a 1 and index 3 a 27. The text "row" reaches
    // the file only if that number is 17 or 19.
    for (int c = 1; c < 20; ++c) {
        const bool row_command = c == 1 || c == 18;
        flow0.commands.push_back(row_command ? CommandSpec{t.row_command_number, "row"}
                                             : CommandSpec{c % 2 ? 27 : 1, ""});
    }
    set.stage_template.flows[13].conditions = 2;
    set.stage_template.flows[15].conditions = 1;

    set.first_page = {"first page", 2, 1, commands({19, 19, 19, 19, 19, 14, 14, 14, 14, 14, 27})};
    set.next_world = {"next world", 3, 0, commands({1, 27})};
    set.next_page = {"next page", 3, 1,
                     commands({1, 2, 5, 19, 19, 19, 19, 14, 14, 14, 14, 14, 27})};
    set.previous_page = {"previous page", 3, 0,
                         commands({1, 2, 5, 19, 19, 19, 19, 14, 14, 14, 14, 14, 27})};
    set.table_csv = table_csv(t.rows_per_world);
    return set;
}

// The palette alone is sized to reach the byte count: 27,900,000 bytes give 10,000 characters, and
// anything under 669,600 gives the least, 240.
InputSet large_input_set(std::size_t bytes) {
    TableSpec shape;
    shape.flows_per_character = 8;
    // One such character takes about 2,790 bytes.
    shape.palette_size = std::max(240, static_cast<int>(bytes / 2790));
    return input_set(shape);
}

// The size of `c` in a file.
static std::size_t character_size(const CharacterSpec& c) { return character_file(c).size(); }

// Short commands of every covered layout, from the `first`-th on.
static std::vector<CommandSpec> every_layout(std::size_t count, std::size_t first) {
    const std::vector<int>& numbers = covered_command_numbers();
    std::vector<CommandSpec> v;
    // Wraps round the 27 covered numbers: from 26 the first command is 39 and the second is 1. A
    // count of 27 or more thus includes every layout.
    for (std::size_t i = 0; i < count; ++i) {
        const int n = numbers[(first + i) % numbers.size()];
        v.push_back({n, n == 17 || n == 19 ? "t" + std::to_string(i) : ""});
    }
    return v;
}

// Every form in which a text can be stored.
constexpr TextForm every_text_form[] = {TextForm::canonical, TextForm::count_zero,
                                        TextForm::count_negative, TextForm::early_zero,
                                        TextForm::no_zero};

// A character of twelve flows of forty commands. Texts of the byte-buffer form and of the
// string form in every form; in one character in eight (k a multiple of 8) one string-form text
// or vector-form count that reading normalises.
static CharacterSpec spread_character(std::size_t k) {
    CharacterSpec c{"spread " + std::to_string(k), {}};
    for (std::size_t f = 0; f < 12; ++f) {
        FlowSpec flow{"flow " + std::to_string(f), static_cast<int>(f % 3), static_cast<int>(f % 2),
                      every_layout(40, k + f)};
        // Five flows in a row show all five forms: for k = 1, flow 0 has count_zero and flow 4
        // canonical.
        flow.text_form = every_text_form[(k + f) % 5];
        for (std::size_t i = 0; i < flow.commands.size(); ++i) {
            if (flow.commands[i].number == 17)
                flow.commands[i].text_form = every_text_form[(k + i) % 5];
        }
        c.flows.push_back(flow);
    }
    c.flows[11].commands.clear();                             // an empty command list
    if (k % 64 == 1) c.flows[3].commands.push_back({3, ""});  // an uncovered number now and then
    // A character with the uncovered number always leaves here, as 1, 65 and so on are no
    // multiples of 8. Of those that go on, k = 0, 8, 16, 24 and 32 take the five cases in turn,
    // and 40 starts again.
    if (k % 8 != 0) return c;
    switch (k / 8 % 5) {
        case 0:
            c.name_form = TextForm::early_zero;
            break;
        case 1:
            c.name_form = TextForm::count_zero;
            break;
        case 2:
            c.flows[11].empty_commands_count = -2;
            break;
        case 3:
            c.flows[5].conditions = -1;
            break;
        default:
            for (CommandSpec& command : c.flows[7].commands) {
                // The texts from every_layout have at least two bytes ("t0"), so no_zero stores
                // their letters and not a bare count.
                if (command.number == 19) command.text_form = TextForm::no_zero;
            }
    }
    return c;
}

InputSet spread_input_set(std::size_t bytes) {
    InputSet set = input_set({});
    StageSpec& base = set.base;
    // Half the weight in the palette, around the slots that generation replaces; half in the
    // numbered characters.
    const std::size_t each = character_size(spread_character(1));
    // One character serves as the measure, so the total is an estimate. With at least 64
    // characters, k runs through all the variations of spread_character.
    const std::size_t characters = std::max<std::size_t>(64, bytes / each);
    std::size_t k = 0;
    // Slots 0 and 1 stay as input_set made them, the second with its progress flows, and so do
    // slots 32 to 215.
    for (std::size_t slot = 2; slot < base.palette.size(); ++slot) {
        if (slot < 32 || slot >= 216) base.palette[slot] = spread_character(k++);
    }
    while (k < characters / 2) base.palette.push_back(spread_character(k++));
    // k carries on from the palette, so no spread character occurs twice; if the palette has used
    // up the whole number, this list stays empty.
    base.numbered_characters.clear();
    while (k < characters) base.numbered_characters.push_back(spread_character(k++));

    for (std::size_t i = 0; i < 200; ++i) {
        base.items.push_back({"item " + std::to_string(i), {2, 3, 2}, every_text_form[i % 5]});
        base.numbered_items.push_back(
            {"numbered item " + std::to_string(i), {3}, every_text_form[i % 5]});
    }
    base.items.push_back({"", {}});
    base.records_a = base.numbered_records_a = base.records_b = 200;
    return set;
}

InputSet default_template_input_set(std::size_t bytes) {
    InputSet set = input_set({{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    CharacterSpec& filler = set.default_template;
    // The template is emitted anew for each size check, and the loop stops at the first size not
    // below the one asked for, so it overshoots by less than one flow.
    while (character_size(filler) < bytes) {
        filler.flows.push_back({"default flow", 1, 1, every_layout(60, filler.flows.size())});
    }
    return set;
}

InputSet uncovered_input_set(std::size_t count) {
    InputSet set = input_set({});
    // at() throws if the shape has no slot 230 or no flow in it. Each added command takes six
    // bytes, so 1000 of them add 6,000.
    auto& commands = set.base.palette.at(230).flows.at(0).commands;
    commands.insert(commands.end(), count, CommandSpec{3, ""});
    return set;
}

InputSet long_progress_input_set(std::size_t count) {
    TableSpec shape;
    shape.progress_flows = 103 + static_cast<int>(count);
    return input_set(shape);
}

// Each binary file has its own seed, so files with like specs, such as the next and previous page,
// still differ in their pattern bytes. The table is text and takes no seed.
std::vector<NamedFile> input_files(const InputSet& set, std::uint32_t seed) {
    auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    using namespace program;
    return {
        {std::u8string(base_stage_file), stage_file(set.base, seed)},
        {std::u8string(default_template_file), character_file(set.default_template, seed + 1)},
        {std::u8string(stage_template_file), character_file(set.stage_template, seed + 2)},
        {std::u8string(system_table_file), bytes(set.table_csv)},
        {std::u8string(first_page_file), flow_file(set.first_page, seed + 3)},
        {std::u8string(next_world_file), flow_file(set.next_world, seed + 4)},
        {std::u8string(next_page_file), flow_file(set.next_page, seed + 5)},
        {std::u8string(previous_page_file), flow_file(set.previous_page, seed + 6)},
    };
}

// The reference points into the vector passed in, so it must not outlive it.
const Bytes& file_bytes(const std::vector<NamedFile>& files, std::u8string_view name) {
    for (const NamedFile& f : files) {
        if (f.name == name) return f.bytes;
    }
    throw std::out_of_range("no input file of that name");
}

// as_const picks the const overload; without it this function would call itself without end.
// Casting const away is allowed because the vector passed in is not const.
Bytes& file_bytes(std::vector<NamedFile>& files, std::u8string_view name) {
    return const_cast<Bytes&>(file_bytes(std::as_const(files), name));
}

void write_files(const std::filesystem::path& folder, const std::vector<NamedFile>& files) {
    for (const NamedFile& file : files)
        testsupport::write_file(folder / std::filesystem::path(file.name), file.bytes);
}

void write_inputs(const std::filesystem::path& folder, const InputSet& set) {
    write_files(folder, input_files(set));
}

}  // namespace synth
