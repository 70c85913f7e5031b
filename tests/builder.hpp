// Builds stage, character and flow files of chosen shapes in code, byte by byte from the layout
// tables, independently of the readers and writers under test. Every field that the shape does
// not fix gets bytes from a seeded pattern, so misplaced bytes show up as differences.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace synth {

using Bytes = std::vector<std::uint8_t>;

// How a counted text is stored. Writing a string-form text gives `canonical`; reading normalises
// each other form (a byte-buffer text keeps any of them as stored).
enum class TextForm {
    canonical,       // count = length + 1, the bytes, one zero (count 1 for the empty text)
    count_zero,      // count 0 and nothing after it: the text is left out
    count_negative,  // count -3 and nothing after it: the text is left out
    early_zero,      // the bytes, a zero, "junk" and another zero: count = length + 6
    no_zero,         // count = length, the bytes without a zero (count 1 for the empty text)
};

// Little-endian appender.
struct Emitter {
    Bytes out;
    std::uint32_t state;

    explicit Emitter(std::uint32_t seed = 1) : state(seed) {}
    std::uint8_t next_pattern();
    void u8(std::uint8_t v) { out.push_back(v); }
    void i16(std::int16_t v);
    void i32(std::int32_t v);
    void fill(std::size_t n);  // n pattern bytes
    void text(const std::string& s, TextForm form = TextForm::canonical);
    void count(std::int32_t n);  // an array's count

    // Where the counts (of texts and arrays) and the command numbers stand, for tests that
    // damage them.
    std::vector<std::size_t> count_offsets;
    std::vector<std::size_t> command_number_offsets;
    void raw(const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
};

// Payload bytes of a covered command number, texts excluded; -1 for an uncovered number.
int payload_size(int command_number);
// Every covered command number.
const std::vector<int>& covered_command_numbers();

struct CommandSpec {
    int number = 1;
    std::string text;  // numbers 17 and 19 only
    TextForm text_form = TextForm::canonical;
};

// A negative count of conditions or aux conditions is stored as it is, with no elements.
struct FlowSpec {
    std::string text;
    int conditions = 0;
    int aux_conditions = 0;
    std::vector<CommandSpec> commands;
    TextForm text_form = TextForm::canonical;
    std::int32_t empty_commands_count = 0;  // the count stored when there are no commands
};

struct CharacterSpec {
    std::string name;
    std::vector<FlowSpec> flows;
    TextForm name_form = TextForm::canonical;
    std::int32_t empty_flows_count = 0;  // the count stored when there are no flows
};

struct ItemSpec {
    std::string text;
    std::vector<int> effects;  // effect numbers; 2 and 3 carry payloads
    TextForm text_form = TextForm::canonical;
};

struct StageSpec {
    std::string text_a;
    int records_a = 0;
    std::vector<CharacterSpec> palette;
    std::vector<ItemSpec> items;
    int numbered_records_a = 0;
    std::vector<CharacterSpec> numbered_characters;
    std::vector<ItemSpec> numbered_items;
    int records_b = 0;
    std::vector<std::string> slot_texts;  // slot i gets slot_texts[i]; the rest stay empty
};

void emit_command(Emitter& e, const CommandSpec& c);
void emit_flow(Emitter& e, const FlowSpec& f);
void emit_character(Emitter& e, const CharacterSpec& c);
void emit_item(Emitter& e, const ItemSpec& i);
void emit_record_a(Emitter& e);
void emit_record_b(Emitter& e);
void emit_stage(Emitter& e, const StageSpec& s);

Bytes flow_file(const FlowSpec& f, std::uint32_t seed = 1);
Bytes character_file(const CharacterSpec& c, std::uint32_t seed = 1);
Bytes stage_file(const StageSpec& s, std::uint32_t seed = 1);

// A complete input set for the generator, shaped as generation needs it.
struct InputSet {
    StageSpec base;  // palette slot 1 is the progress character
    CharacterSpec default_template;
    CharacterSpec stage_template;  // flow 0, commands 1 and 18 of `row_command_number`
    FlowSpec first_page, next_world, next_page, previous_page;
    std::string table_csv;  // Shift-JIS, CR LF
};

struct TableSpec {
    std::vector<int> rows_per_world = {4, 5, 8, 9, 4, 6, 10, 12, 7, 5};
    int palette_size = 240;
    int progress_flows = 110;
    int row_command_number = 19;  // 19 or 22
    // Flows of each base palette character beyond slot 1, for stages of realistic weight.
    int flows_per_character = 1;
};

// Input sets for timing runs.
// A base stage of about `bytes` bytes: a usual input set whose palette has grown with
// characters of eight flows each.
InputSet large_input_set(std::size_t bytes);
// A base stage of about `bytes` bytes (at least 64 characters of about 42 KB) whose weight is
// spread over the palette and many numbered characters: long flows of short commands of every
// covered layout, texts in every form, counts of every sign, one character in eight not
// canonical.
InputSet spread_input_set(std::size_t bytes);
// A default template of about `bytes` bytes, copied into the 174 slots that a table of one row
// per world leaves to it.
InputSet default_template_input_set(std::size_t bytes);
// `count` commands of an uncovered number in one flow of palette character 230, which generation
// leaves as it is.
InputSet uncovered_input_set(std::size_t count);
// A progress character with `count` flows behind its flow 103.
InputSet long_progress_input_set(std::size_t count);

InputSet input_set(const TableSpec& t);
// The CSV of a table with `rows_per_world[w]` rows in world w + 1; row r of world w has number
// 1000·w + r, values (w + r + 1) … (w + r + 6) and a Shift-JIS name.
std::string table_csv(const std::vector<int>& rows_per_world);

// The files of an input set under their real names (UTF-8 names; contents as the generator
// reads them).
struct NamedFile {
    std::u8string name;
    Bytes bytes;
};
std::vector<NamedFile> input_files(const InputSet& set, std::uint32_t seed = 1);
// The bytes of the file named `name` among `files`; throws std::out_of_range when there is none.
const Bytes& file_bytes(const std::vector<NamedFile>& files, std::u8string_view name);
Bytes& file_bytes(std::vector<NamedFile>& files, std::u8string_view name);
// Writes `files` into `folder`, each under its name; and the files of `set`.
void write_files(const std::filesystem::path& folder, const std::vector<NamedFile>& files);
void write_inputs(const std::filesystem::path& folder, const InputSet& set);

}  // namespace synth
