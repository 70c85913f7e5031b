// Writes the seed corpora of the fuzz targets, made by the builder of synthetic inputs.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "program/file_names.hpp"
#include "tests/builder.hpp"
#include "tests/workbook_builder.hpp"

namespace {

void write(const std::filesystem::path& path, const synth::Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

synth::Bytes text_bytes(const std::string& s) { return synth::Bytes(s.begin(), s.end()); }

// A seed of fuzz_workbook: its first byte says what the rest is (see fuzz_workbook.cpp).
synth::Bytes workbook_seed(char mode, const std::string& rest) { return text_bytes(mode + rest); }

// The one part that a seed of mode `mode` holds, of a workbook's parts.
std::string part_of(const std::vector<synth::ZipPart>& parts, const std::string& name) {
    for (const synth::ZipPart& p : parts) {
        if (p.name == name) return p.bytes;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-fuzz-seeds FOLDER\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::vector<synth::CommandSpec> every;
    for (int n : synth::covered_command_numbers()) every.push_back({n, "t"});

    synth::StageSpec small;
    small.text_a = "a";
    small.records_a = 1;
    small.palette = {{"c", {{"f", 1, 1, every}}}};
    small.items = {{"i", {2, 3}}};
    small.numbered_records_a = 1;
    small.numbered_characters = {{"n", {{"g", 1, 0, {{19, "m"}}}}}};
    small.numbered_items = {{"j", {3}}};
    small.records_b = 1;
    small.slot_texts = {"s", "", std::string(99, 'x')};
    write(root / "stage" / "small", synth::stage_file(small));

    using namespace program;
    const synth::InputSet set = synth::input_set({});
    const auto files = synth::input_files(set);
    const auto bytes = [&](std::u8string_view name) { return synth::file_bytes(files, name); };
    write(root / "stage" / "generator-base", bytes(base_stage_file));
    write(root / "run" / "generator-base", bytes(base_stage_file));
    write(root / "character" / "default", bytes(default_template_file));
    write(root / "character" / "stage-template", bytes(stage_template_file));
    write(root / "character" / "every-command", synth::character_file({"e", {{"f", 2, 2, every}}}));
    write(root / "flow" / "first-page", bytes(first_page_file));
    write(root / "flow" / "next-world", bytes(next_world_file));
    write(root / "flow" / "next-page", bytes(next_page_file));
    write(root / "flow" / "previous-page", bytes(previous_page_file));
    write(root / "flow" / "every-command", synth::flow_file({"f", 2, 2, every}));
    write(root / "table" / "generator", bytes(system_table_file));

    // Texts and counts in the forms that reading normalises, in kept, replaced, numbered and
    // progress characters.
    using Form = synth::TextForm;
    synth::InputSet normalised = set;
    for (synth::CharacterSpec* c :
         {&normalised.base.palette[0], &normalised.base.palette[1], &normalised.base.palette[40],
          &normalised.base.palette[239], &normalised.base.numbered_characters[0]}) {
        c->name_form = Form::early_zero;
        c->flows[0].commands.push_back({19, "m", Form::no_zero});
        c->flows[0].commands.push_back({19, "n", Form::count_negative});
        c->flows.push_back({"negative", -1, -2, {}, Form::count_zero, -3});
    }
    normalised.base.palette[3].flows.clear();
    normalised.base.palette[3].empty_flows_count = -1;
    normalised.base.palette[4].name_form = Form::count_zero;
    const synth::Bytes normalised_base = synth::stage_file(normalised.base);
    write(root / "stage" / "normalised", normalised_base);
    write(root / "run" / "normalised", normalised_base);
    synth::CharacterSpec odd{"odd", {{"f", -1, 1, {{19, "x", Form::early_zero}}}}};
    odd.name_form = Form::no_zero;
    write(root / "character" / "normalised", synth::character_file(odd));
    write(root / "flow" / "normalised", synth::flow_file(odd.flows[0]));
    write(root / "table" / "quoted",
          text_bytes("h\r\n1,\"a,\"\"b\"\"\",1, 2 ,-3\r\n10,\x83\x5C,5,,,,,,6,,\n"));
    // ス with full-width digits, a thousands separator and CR line ends, in UTF-8 with its mark
    // and in code page 932.
    write(
        root / "table" / "utf8-mark",
        text_bytes("\xEF\xBB\xBFh\r1,\xE3\x82\xB9,\xEF\xBC\x91\xEF\xBC\x92,\"1,000\",-\xEF\xBC\x95"
                   "\r,,,\r2,\xE3\x80\x9C\r"));
    write(
        root / "table" / "shift-jis-forms",
        text_bytes("h\r1,\x83\x58,\x82\x50\x82\x51,\"1,000\",\x81\x7C\x82\x54\r,,,\r2,\x81\x60\r"));

    // Workbooks of the generator's table, whole, and their parts for the XML reader; cells of
    // every kind; a sheet of repeated rows and cells.
    const synth::BookRows rows = synth::rows_of_csv(set.table_csv);
    const std::vector<synth::BookSheet> sheets = {{"memo", {{synth::text_cell("m")}}},
                                                  {"table", rows}};
    const std::vector<synth::ZipPart> xlsx = synth::xlsx_parts(sheets, 1);
    const std::vector<synth::ZipPart> ods = synth::ods_parts(sheets, 1);
    write(root / "workbook" / "xlsx", workbook_seed(0, synth::zip_file(xlsx)));
    write(root / "workbook" / "ods", workbook_seed(0, synth::zip_file(ods)));
    write(root / "workbook" / "xlsx-sheet",
          workbook_seed(1, part_of(xlsx, "xl/worksheets/sheet2.xml")));
    write(root / "workbook" / "xlsx-strings",
          workbook_seed(2, part_of(xlsx, "xl/sharedStrings.xml")));
    write(root / "workbook" / "xlsx-workbook", workbook_seed(3, part_of(xlsx, "xl/workbook.xml")));
    write(root / "workbook" / "ods-content", workbook_seed(4, part_of(ods, "content.xml")));
    const synth::BookRows kinds = {{synth::text_cell("h")},
                                   {synth::number_cell(1),
                                    synth::text_cell("a\nb"),
                                    synth::number_cell(2.6),
                                    synth::boolean_cell(true),
                                    synth::error_cell("#N/A"),
                                    synth::formula_cell(7),
                                    synth::unsaved_formula_cell(),
                                    synth::number_cell(1e20),
                                    {},
                                    synth::text_cell("x")}};
    write(root / "workbook" / "kinds-xlsx", workbook_seed(0, synth::xlsx_file({{"k", kinds}})));
    write(root / "workbook" / "kinds-ods", workbook_seed(0, synth::ods_file({{"k", kinds}})));
    write(root / "workbook" / "rich-strings",
          workbook_seed(2,
                        "<sst><si><r><t>a</t></r><r><t>b_x0008_</t></r><rPh><t>x</t></rPh>"
                        "</si><si><t>&#x41;&lt;&amp;</t></si></sst>"));
    write(root / "workbook" / "repeated",
          workbook_seed(4, part_of(synth::ods_table_parts(
                                       "<table:table-row table:number-rows-repeated=\"3\">"
                                       "<table:table-cell office:value-type=\"float\" "
                                       "office:value=\"1\" table:number-columns-repeated=\"3\"/>"
                                       "<table:table-cell office:value-type=\"date\" "
                                       "office:date-value=\"2024-01-01T12:00:00\"/>"
                                       "</table:table-row>"),
                                   "content.xml")));
    return 0;
}
