#include "program/file_lookup.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "program/file_names.hpp"
#include "table/system_table.hpp"
#include "text/cp932.hpp"

namespace program {
namespace {

namespace fs = std::filesystem;

constexpr char32_t voiced_mark = 0x3099;       // combining katakana-hiragana voiced sound mark
constexpr char32_t semi_voiced_mark = 0x309A;  // combining katakana-hiragana semi-voiced mark

// The kana that take the voiced mark and become the next code point (か → が).
bool takes_voiced_mark(char32_t c) {
    // Katakana lie 0x60 above their hiragana: カ (0x30AB) becomes か (0x304B).
    const char32_t h = c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c;    // katakana as hiragana
    // From か to ぢ plain and voiced kana alternate, so the plain ones have even offsets. The small
    // っ then breaks the pattern, hence つ, て and と one by one. The は row goes in threes: は, ば, ぱ.
    return (h >= 0x304B && h <= 0x3062 && (h - 0x304B) % 2 == 0) ||  // か to ぢ
           h == 0x3064 || h == 0x3066 || h == 0x3068 ||              // つ て と
           (h >= 0x306F && h <= 0x307B && (h - 0x306F) % 3 == 0) ||  // は ひ ふ へ ほ
           c == 0x309D || c == 0x30FD;                               // ゝ ヽ
}

bool takes_semi_voiced_mark(char32_t c) {
    const char32_t h = c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c;
    return h >= 0x306F && h <= 0x307B && (h - 0x306F) % 3 == 0;
}

// The voiced form of a kana that has no neighbouring one: う ウ ワ ヰ ヱ ヲ.
char32_t voiced_special(char32_t c) {
    switch (c) {
        case 0x3046:
            return 0x3094;
        case 0x30A6:
            return 0x30F4;
        case 0x30EF:
            return 0x30F7;
        case 0x30F0:
            return 0x30F8;
        case 0x30F1:
            return 0x30F9;
        case 0x30F2:
            return 0x30FA;
        default:
            return 0;
    }
}

std::u32string code_points(std::u8string_view utf8) {
    return text::cp932::utf8_code_points(
        std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::u32string name_of(const fs::path& p) { return code_points(p.u8string()); }

// Whether the file starts with a UTF-16 byte-order mark (either order).
bool is_utf16(const platform::Folder& folder, const fs::path& name) {
    platform::ErrorCode error = 0;
    const platform::File file = folder.open_for_reading(name, error);
    std::array<std::uint8_t, 2> mark{};
    if (!file.is_open() || file.read_at(0, mark) != 0) return false;
    return table::starts_with_utf16_mark({reinterpret_cast<const char*>(mark.data()), mark.size()});
}

}  // namespace

// Joins each mark to the last code point written: か (0x304B) with the voiced mark becomes が
// (0x304C). A mark at the start, or after a character that does not take it, is kept as it is.
std::u32string composed_name(std::u32string_view name) {
    std::u32string out;
    for (const char32_t c : name) {
        if (!out.empty() && c == voiced_mark) {
            const char32_t base = out.back();
            if (takes_voiced_mark(base)) {
                out.back() = base + 1;
                continue;
            }
            if (const char32_t special = voiced_special(base)) {
                out.back() = special;
                continue;
            }
        }
        if (!out.empty() && c == semi_voiced_mark && takes_semi_voiced_mark(out.back())) {
            // The semi-voiced form comes two after the plain one: は (0x306F), ぱ (0x3071).
            out.back() += 2;
            continue;
        }
        out += c;
    }
    return out;
}

namespace {

using Kind = NameDifference::Kind;

constexpr char32_t full_width_space = 0x3000;

bool is_full_width_form(char32_t c) { return c >= 0xFF01 && c <= 0xFF5E; }
// Full-width forms mirror ASCII at a fixed distance: （ (0xFF08) becomes ( (0x28). The full-width
// space lies outside that range and is tested for separately.
char32_t narrow(char32_t c) { return is_full_width_form(c) ? c - 0xFEE0 : c; }
// Folds one code point to one, so lengths and positions in a folded name hold in the original too;
// name_differences() relies on this.
char32_t folded(char32_t c) {
    c = narrow(c);
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

bool folds_alike(std::u32string_view a, std::u32string_view b) {
    // The sizes have to be compared first: std::equal() takes the length from `a` alone.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char32_t x, char32_t y) { return folded(x) == folded(y); });
}

bool ends_folded(std::u32string_view text, std::u32string_view end) {
    return text.size() >= end.size() && folds_alike(text.substr(text.size() - end.size()), end);
}

std::u8string utf8(std::u32string_view text) {
    const std::string bytes = text::cp932::to_utf8(text);
    return {bytes.begin(), bytes.end()};
}

// The length of a number in brackets at the end of `stem`, as a second copy or download is
// named: " (2)", "(2)", "（２）"; 0 when there is none.
std::size_t number_mark(std::u32string_view stem) {
    // Walks back from the closing bracket over the digits to the opening one, then over one space:
    // "data (2)" gives 4. Brackets without digits, as in "data()", give 0.
    if (stem.empty() || narrow(stem.back()) != U')') return 0;
    std::size_t at = stem.size() - 1;
    const std::size_t digits_end = at;
    while (at > 0 && narrow(stem[at - 1]) >= U'0' && narrow(stem[at - 1]) <= U'9') --at;
    if (at == digits_end || at == 0 || narrow(stem[at - 1]) != U'(') return 0;
    --at;
    if (at > 0 && (stem[at - 1] == U' ' || stem[at - 1] == full_width_space)) --at;
    return stem.size() - at;
}

// The length of what copying adds at the end of `stem` (" - コピー", " - Copy", " のコピー"), with
// a number after it; 0 when there is none.
std::size_t copy_mark(std::u32string_view stem) {
    // The number comes last, so it is measured and set aside first: "data - Copy (2)" gives 4 for
    // the number and 7 for the word, 11 in all. A number alone counts as a mark too.
    const std::size_t number = number_mark(stem);
    const std::u32string_view before = stem.substr(0, stem.size() - number);
    // Written in lower case for reading only, since both sides are folded. The form with a space
    // before の precedes the one without, so that the space is counted in.
    for (const std::u32string_view mark :
         {U" - \u30B3\u30D4\u30FC", U" - copy", U" \u306E\u30B3\u30D4\u30FC",
          U"\u306E\u30B3\u30D4\u30FC"}) {
        if (ends_folded(before, mark)) return mark.size() + number;
    }
    return number;
}

// Whether `found` is `wanted` with one character added, left out, changed, or swapped with its
// neighbour (both folded).
bool one_slip_apart(std::u32string_view found, std::u32string_view wanted) {
    if (found.size() == wanted.size()) {
        std::size_t first = 0;
        while (first < found.size() && found[first] == wanted[first]) ++first;
        if (first == found.size()) return false;
        if (found.substr(first + 1) == wanted.substr(first + 1)) return true;
        return first + 1 < found.size() && found[first] == wanted[first + 1] &&
               found[first + 1] == wanted[first] &&
               found.substr(first + 2) == wanted.substr(first + 2);
    }
    const std::u32string_view longer = found.size() > wanted.size() ? found : wanted;
    const std::u32string_view shorter = found.size() > wanted.size() ? wanted : found;
    if (longer.size() != shorter.size() + 1) return false;
    std::size_t first = 0;
    while (first < shorter.size() && shorter[first] == longer[first]) ++first;
    return shorter.substr(first) == longer.substr(first + 1);
}

// The width and case differences of `found` from `wanted`, which fold alike.
void width_and_case(std::u32string_view wanted, std::u32string_view found,
                    std::vector<NameDifference>& differences) {
    std::u32string other;
    const auto add = [&](Kind kind) {
        if (std::none_of(differences.begin(), differences.end(),
                         [&](const NameDifference& d) { return d.kind == kind; }))
            differences.push_back({kind, {}});
    };
    // Indexing `wanted` by the positions of `found` needs equal lengths, which folding alike
    // ensures. Brackets and the underscore have kinds of their own; other full-width characters
    // are gathered, each once, into a single difference.
    for (std::size_t i = 0; i < found.size(); ++i) {
        const char32_t f = found[i];
        if (f == wanted[i]) continue;
        if (is_full_width_form(f) && !is_full_width_form(wanted[i])) {
            if (f == U'\uFF08' || f == U'\uFF09') {
                add(Kind::full_width_brackets);
            } else if (f == U'\uFF3F') {
                add(Kind::full_width_underscore);
            } else if (other.find(f) == std::u32string::npos) {
                other += f;
            }
        }
        // Apart from the width test, as one character can differ in both: Ａ for a.
        if (narrow(f) != narrow(wanted[i])) add(Kind::letter_case);
    }
    if (!other.empty()) differences.push_back({Kind::full_width_other, utf8(other)});
}

}  // namespace

std::u32string folded_name(std::u32string_view name) {
    std::u32string out(name);
    std::transform(out.begin(), out.end(), out.begin(), folded);
    return out;
}

std::optional<std::vector<NameDifference>> name_differences(std::u32string_view wanted,
                                                            std::u32string_view found) {
    const std::size_t dot = wanted.rfind(U'.');
    if (dot == std::u32string_view::npos) return std::nullopt;
    const std::u32string_view wanted_stem = wanted.substr(0, dot);
    const std::u32string_view extension = wanted.substr(dot);
    std::vector<NameDifference> differences;

    // An extension after the input's own, which Explorer hides: "….csv.txt".
    std::u32string_view name = found;
    const std::size_t at = folded_name(name).find(folded_name(extension) + U'.');
    if (at != std::u32string::npos && at + extension.size() + 1 < name.size()) {
        differences.push_back({Kind::extra_extension, utf8(name.substr(at + extension.size()))});
        name = name.substr(0, at + extension.size());
    }
    std::u32string_view stem;
    std::u32string_view stem_extension;  // as found; empty when it is another one
    if (ends_folded(name, extension)) {
        stem = name.substr(0, name.size() - extension.size());
        stem_extension = name.substr(stem.size());
    } else if (folds_alike(extension, U".csv") && ends_folded(name, U".txt")) {
        stem = name.substr(0, name.size() - 4);
        differences.push_back({Kind::text_extension, {}});
    } else if (const std::size_t last_dot = name.rfind(U'.');
               last_dot != std::u32string_view::npos && last_dot + 1 < name.size() &&
               one_slip_apart(folded_name(name.substr(last_dot)), folded_name(extension))) {
        stem = name.substr(0, last_dot);
        differences.push_back({Kind::extension_slip, utf8(name.substr(last_dot))});
    } else {
        return std::nullopt;
    }

    if (!stem.empty() && (stem.back() == U' ' || stem.back() == full_width_space)) {
        stem.remove_suffix(1);
        differences.push_back({Kind::space_before_extension, {}});
    }
    if (!folds_alike(stem, wanted_stem)) {
        if (const std::size_t mark = copy_mark(stem)) {
            differences.push_back({Kind::copy_mark, utf8(stem.substr(stem.size() - mark))});
            stem.remove_suffix(mark);
        }
    }
    if (!folds_alike(stem, wanted_stem)) return std::nullopt;
    if (stem_extension.empty()) {
        width_and_case(wanted_stem, stem, differences);
    } else {
        width_and_case(std::u32string(wanted_stem) + std::u32string(extension),
                       std::u32string(stem) + std::u32string(stem_extension), differences);
    }
    if (differences.empty()) return std::nullopt;  // the input's own name
    std::stable_sort(
        differences.begin(), differences.end(),
        [](const NameDifference& a, const NameDifference& b) { return a.kind < b.kind; });
    return differences;
}

std::optional<FolderInside> folder_holding(const platform::Folder& folder, const fs::path& path,
                                           std::span<const std::u8string_view> names,
                                           std::size_t least, const fs::path& passed_over) {
    std::vector<fs::path> inside = folder.names();
    std::sort(inside.begin(), inside.end());
    std::optional<FolderInside> best;
    for (const fs::path& name : inside) {
        if (name == passed_over || folder.entry(name).kind != platform::Entry::Kind::folder)
            continue;
        platform::ErrorCode error = 0;
        const platform::Folder sub = platform::Folder::open(path / name, error);
        if (error) continue;
        const auto files = static_cast<std::size_t>(
            std::count_if(names.begin(), names.end(), [&](std::u8string_view file) {
                return sub.entry(fs::path(file)).kind == platform::Entry::Kind::file;
            }));
        if (files >= least && (!best || files > best->files)) best = FolderInside{name, files};
    }
    return best;
}

Lookup find_input(const platform::Folder& folder, std::u8string_view name) {
    const fs::path exact = fs::path(name);
    if (folder.entry(exact).kind != platform::Entry::Kind::absent) return {exact, {}};

    const std::u32string wanted = composed_name(code_points(name));
    std::vector<fs::path> composed_alike;
    std::vector<NearMiss> near_misses;
    for (const fs::path& candidate : folder.names()) {
        const std::u32string found = composed_name(name_of(candidate));
        if (is_any_lock_file(found)) continue;
        if (found == wanted) {
            composed_alike.push_back(candidate);
            continue;
        }
        std::optional<std::vector<NameDifference>> differences = name_differences(wanted, found);
        if (!differences) continue;
        for (NameDifference& d : *differences) {
            if (d.kind == Kind::text_extension && is_utf16(folder, candidate))
                d.kind = Kind::unicode_text;
        }
        near_misses.push_back({candidate, std::move(*differences), {}});
    }
    std::sort(composed_alike.begin(), composed_alike.end());
    if (composed_alike.size() == 1) return {composed_alike.front(), {}};
    for (const fs::path& p : composed_alike)
        near_misses.push_back({p, {{Kind::separate_voiced_marks, {}}}, {}});
    std::sort(near_misses.begin(), near_misses.end(),
              [](const NearMiss& a, const NearMiss& b) { return a.name < b.name; });
    return {exact, std::move(near_misses)};
}

namespace {

constexpr std::u32string_view excel_lock = U"~$";
constexpr std::u32string_view office_lock = U".~lock.";

// Whether the entry under `name` is a file (or a link, which may be one): what a table can be.
bool stands_as_file(const platform::Folder& folder, const fs::path& name) {
    const platform::Entry::Kind kind = folder.entry(name).kind;
    return kind == platform::Entry::Kind::file || kind == platform::Entry::Kind::link;
}

}  // namespace

bool is_any_lock_file(std::u32string_view name) {
    return name.starts_with(excel_lock) || (name.starts_with(office_lock) && name.ends_with(U'#'));
}

bool is_lock_file(std::u32string_view name, std::u32string_view of) {
    if (name.starts_with(office_lock) && name.ends_with(U'#'))
        return name.substr(office_lock.size(), name.size() - office_lock.size() - 1) == of;
    if (!name.starts_with(excel_lock)) return false;
    const std::u32string_view rest = name.substr(excel_lock.size());
    // Excel writes the owner's name over the first characters of a long name.
    for (std::size_t dropped = 0; dropped <= 2 && dropped < of.size(); ++dropped) {
        if (rest == of.substr(dropped)) return true;
    }
    return false;
}

namespace {

// The name under which `name` stands in the folder of these `names` (composed as `composed`):
// the exact name as the system finds it (on Windows in any letter case), else the one name
// that differs only in how its kana are composed; none when neither is there.
std::optional<fs::path> table_name_in(const platform::Folder& folder, std::u8string_view name,
                                      const std::vector<fs::path>& names,
                                      const std::vector<std::u32string>& composed) {
    const fs::path exact = fs::path(name);
    if (folder.entry(exact).kind != platform::Entry::Kind::absent) return exact;
    const std::u32string wanted = composed_name(code_points(name));
    std::optional<fs::path> alike;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (composed[i] != wanted) continue;
        if (alike) return std::nullopt;  // two: the near misses name them
        alike = names[i];
    }
    return alike;
}

}  // namespace

TableLookup find_table(const platform::Folder& folder) {
    TableLookup table;
    // The folder is listed once: a run that has only its CSV pays for no lookup of the other
    // names beyond that.
    const std::vector<fs::path> names = folder.names();
    std::vector<std::u32string> composed;
    composed.reserve(names.size());
    for (const fs::path& n : names) composed.push_back(composed_name(name_of(n)));
    for (const std::u8string_view name : system_table_files) {
        const std::optional<fs::path> found = table_name_in(folder, name, names, composed);
        // The CSV's name is taken as every input's is: whatever stands there is reported.
        if (found && (name == system_table_file || stands_as_file(folder, *found)))
            table.files.push_back({name, *found});
        const std::u32string of = code_points(name);
        if (std::any_of(composed.begin(), composed.end(),
                        [&](const std::u32string& n) { return is_lock_file(n, of); }))
            table.open_in_spreadsheet.push_back(name);
    }
    if (!table.files.empty()) return table;
    // Nothing under any name: the near misses of each, the CSV's first and its own.
    table.missing = find_input(folder, system_table_file);
    for (const std::u8string_view name : system_table_files) {
        if (name == system_table_file || name.ends_with(u8".xls")) continue;
        for (NearMiss& near : find_input(folder, name).near_misses) {
            const bool known =
                std::any_of(table.missing.near_misses.begin(), table.missing.near_misses.end(),
                            [&](const NearMiss& n) { return n.name == near.name; });
            if (known) continue;
            near.wanted = name;
            table.missing.near_misses.push_back(std::move(near));
        }
    }
    std::sort(table.missing.near_misses.begin(), table.missing.near_misses.end(),
              [](const NearMiss& a, const NearMiss& b) { return a.name < b.name; });
    return table;
}

}  // namespace program
