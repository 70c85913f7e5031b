#include "program/file_lookup.hpp"

#include <algorithm>

#include "table/cp932.hpp"

namespace program {
namespace {

namespace fs = std::filesystem;

constexpr char32_t voiced_mark = 0x3099;       // combining katakana-hiragana voiced sound mark
constexpr char32_t semi_voiced_mark = 0x309A;  // combining katakana-hiragana semi-voiced mark

// The kana that take the voiced mark and become the next code point (か → が).
bool takes_voiced_mark(char32_t c) {
    const char32_t h = c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c;    // katakana as hiragana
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
    return table::cp932::utf8_code_points(
        std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::u32string name_of(const fs::path& p) { return code_points(p.u8string()); }

}  // namespace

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
            out.back() += 2;
            continue;
        }
        out += c;
    }
    return out;
}

std::u32string folded_name(std::u32string_view name) {
    std::u32string out = composed_name(name);
    for (char32_t& c : out) {
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII forms
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    }
    return out;
}

Lookup find_input(const platform::Folder& folder, std::u8string_view name) {
    const fs::path exact = fs::path(name);
    if (folder.entry(exact).kind != platform::Entry::Kind::absent) return {exact, {}};

    const std::u32string wanted = code_points(name);
    const std::u32string wanted_composed = composed_name(wanted);
    const std::u32string wanted_folded = folded_name(wanted);
    std::vector<fs::path> composed_alike;
    std::vector<fs::path> near_misses;
    for (const fs::path& candidate : folder.names()) {
        const std::u32string found = name_of(candidate);
        if (composed_name(found) == wanted_composed) {
            composed_alike.push_back(candidate);
            continue;
        }
        const std::u32string folded = folded_name(found);
        const bool extra_extension = folded.size() > wanted_folded.size() &&
                                     folded.starts_with(wanted_folded) &&
                                     folded[wanted_folded.size()] == U'.';
        if (folded == wanted_folded || extra_extension) near_misses.push_back(candidate);
    }
    std::sort(near_misses.begin(), near_misses.end());
    std::sort(composed_alike.begin(), composed_alike.end());
    if (composed_alike.size() == 1) return {composed_alike.front(), {}};
    near_misses.insert(near_misses.begin(), composed_alike.begin(), composed_alike.end());
    return {exact, near_misses};
}

}  // namespace program
