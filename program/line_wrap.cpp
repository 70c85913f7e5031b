#include "program/line_wrap.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "text/cp932.hpp"
#include "text/width.hpp"

namespace program {
namespace {

// Marks that may not begin a line: closing brackets and punctuation, the prolonged sound mark
// and the small kana.
constexpr std::u32string_view no_line_start =
    U"。、，．：；？！）」』］｝】〉》〕〗〙〟’”ー～…‥・ゝゞヽヾ々"
    U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
    U"),.:;?!]}%";
// Opening brackets, which may not end a line.
constexpr std::u32string_view no_line_end = U"（「『［｛【〈《〔〖〘〝‘“([{";

// One thing that is not broken: a word, a space, a character of a text that breaks anywhere,
// a file name, a part of a long path.
struct Atom {
    std::string text;
    std::size_t columns = 0;
    char32_t first = 0;
    char32_t last = 0;
    bool space = false;
    bool breaks_around = false;  // a line may break before and after it (a wide character)
    bool own_line = false;       // a part of a path longer than a line
};

std::u32string code_points(std::string_view utf8) { return text::cp932::utf8_code_points(utf8); }

std::string utf8_of(char32_t c) { return text::cp932::to_utf8(std::u32string(1, c)); }

bool is_wide(char32_t c, Language language) { return columns_of(c, language) == 2; }

// The atoms of plain text: words, spaces and wide characters.
void text_atoms(std::string_view text, Language language, std::vector<Atom>& atoms) {
    bool in_word = false;
    for (const char32_t c : code_points(text)) {
        const std::size_t columns = columns_of(c, language);
        if (columns == 0 && !atoms.empty()) {
            atoms.back().text += utf8_of(c);
            continue;
        }
        if (c == U' ') {
            // A space inside an opening bracket holds to it: 「 - コピー」 breaks after the space
            // no more than after the bracket.
            if (!atoms.empty() && !atoms.back().space &&
                no_line_end.find(atoms.back().last) != std::u32string_view::npos) {
                atoms.back().text += ' ';
                atoms.back().columns += 1;
            } else {
                atoms.push_back({" ", 1, c, c, true, false, false});
            }
            in_word = false;
            continue;
        }
        if (is_wide(c, language)) {
            atoms.push_back({utf8_of(c), columns, c, c, false, true, false});
            in_word = false;
            continue;
        }
        if (!in_word) atoms.push_back({"", 0, c, c, false, false, false});
        atoms.back().text += utf8_of(c);
        atoms.back().columns += columns;
        atoms.back().last = c;
        in_word = true;
    }
}

bool is_separator(char32_t c) { return c == U'/' || c == U'\\'; }

// A path as atoms: one, or when it is wider than `room`, each part up to its separator on lines
// of its own.
void path_atoms(std::string_view path, std::size_t room, Language language,
                std::vector<Atom>& atoms) {
    const std::u32string points = code_points(path);
    const std::size_t columns = columns_of(path, language);
    if (columns <= room || points.empty()) {
        atoms.push_back({std::string(path), columns, points.empty() ? U'\0' : points.front(),
                         points.empty() ? U'\0' : points.back(), false, false, false});
        return;
    }
    Atom part{"", 0, 0, 0, false, false, true};
    for (const char32_t c : points) {
        if (part.text.empty()) part.first = c;
        part.text += utf8_of(c);
        part.columns += columns_of(c, language);
        part.last = c;
        if (is_separator(c)) {
            atoms.push_back(part);
            part = {"", 0, 0, 0, false, false, true};
        }
    }
    if (!part.text.empty()) atoms.push_back(part);
}

// Whether a line may break between two atoms.
bool may_break_between(const Atom& a, const Atom& b) {
    if (no_line_start.find(b.first) != std::u32string_view::npos) return false;
    if (no_line_end.find(a.last) != std::u32string_view::npos) return false;
    return a.space || b.space || a.breaks_around || b.breaks_around || a.own_line || b.own_line;
}

}  // namespace

std::size_t columns_of(char32_t c, Language language) {
    return text::columns_of(c, language == Language::japanese);
}

std::size_t columns_of(std::string_view utf8, Language language) {
    std::size_t columns = 0;
    for (const char32_t c : code_points(utf8)) columns += columns_of(c, language);
    return columns;
}

namespace {

// The line as atoms; a path wider than `room` in parts of its own.
std::vector<Atom> atoms_of(const Line& line, std::size_t room, Language language) {
    std::vector<Atom> atoms;
    for (const Piece& piece : line) {
        switch (piece.kind) {
            case Piece::Kind::text:
                text_atoms(piece.text, language, atoms);
                break;
            case Piece::Kind::name: {
                const std::u32string points = code_points(piece.text);
                atoms.push_back({piece.text, columns_of(piece.text, language),
                                 points.empty() ? U'\0' : points.front(),
                                 points.empty() ? U'\0' : points.back(), false, false, false});
                break;
            }
            case Piece::Kind::path:
                path_atoms(piece.text, room, language, atoms);
                break;
        }
    }
    return atoms;
}

// Atoms that no line may break between: the line breaks only between two groups.
struct Group {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t columns = 0;
    bool path_starts = false;  // the first part of a path of lines of its own
    bool path_ends = false;    // its last part, after which a new line begins
};

// The atoms in groups: a line breaks where two atoms allow it, never inside a name of the user
// interface in ［］.
std::vector<Group> groups_of(const std::vector<Atom>& atoms) {
    std::vector<Group> groups;
    int label = 0;  // how deep in ［］ the atoms so far end
    const auto track = [&label](const Atom& a) {
        for (const char32_t c : code_points(a.text)) label += c == U'［' ? 1 : c == U'］' ? -1 : 0;
        label = std::max(label, 0);
    };
    for (std::size_t i = 0; i < atoms.size();) {
        Group g{i, i + 1, atoms[i].columns, false, false};
        track(atoms[i]);
        while (g.end < atoms.size() &&
               (label > 0 || !may_break_between(atoms[g.end - 1], atoms[g.end]))) {
            g.columns += atoms[g.end].columns;
            track(atoms[g.end++]);
        }
        const bool own = atoms[i].own_line;
        g.path_starts = own && (i == 0 || !atoms[i - 1].own_line);
        g.path_ends = own && g.end < atoms.size() && !atoms[g.end].own_line;
        groups.push_back(g);
        i = g.end;
    }
    return groups;
}

// Whether a group is one character and the marks that hold to it: a line of it alone reads as
// a syllable left over (「す。」).
bool lone_character(const std::vector<Atom>& atoms, const Group& g) {
    if (!atoms[g.begin].breaks_around || code_points(atoms[g.begin].text).size() != 1) return false;
    for (std::size_t i = g.begin + 1; i < g.end; ++i) {
        if (no_line_start.find(atoms[i].first) == std::u32string_view::npos) return false;
    }
    return true;
}

// Lines being filled, each begun with its indent.
class Filler {
  public:
    Filler(std::size_t width, std::size_t indent, std::size_t continuation)
        : width_(width), continuation_(continuation), indent_(indent), used_(indent) {
        lines_.emplace_back(indent, ' ');
    }

    bool empty() const { return empty_; }
    std::size_t lines() const { return lines_.size(); }

    // Atoms that no line may break between, of `columns` columns in all; `own_line` when they
    // begin a path of lines of its own.
    void put(std::span<const Atom> atoms, std::size_t columns, bool own_line) {
        if (!empty_ && (used_ + columns > width_ || own_line)) new_line();
        // No line begins with a space: the spaces that lead the atoms go, what follows them stays.
        while (empty_ && !atoms.empty() && atoms.front().space) {
            columns -= atoms.front().columns;
            atoms = atoms.subspan(1);
        }
        if (atoms.empty()) return;
        for (const Atom& a : atoms) lines_.back() += a.text;
        used_ += columns;
        empty_ = false;
    }
    void new_line() {
        trim();
        lines_.emplace_back(continuation_, ' ');
        indent_ = continuation_;
        used_ = continuation_;
        empty_ = true;
    }
    std::vector<std::string> done() && {
        trim();
        return std::move(lines_);
    }

  private:
    void trim() {
        std::string& current = lines_.back();
        while (current.size() > indent_ && current.back() == ' ') current.pop_back();
    }

    std::size_t width_;
    std::size_t continuation_;
    std::size_t indent_;  // the current line's
    std::size_t used_;
    bool empty_ = true;  // nothing but the indent on the current line
    std::vector<std::string> lines_;
};

// The groups filled into lines, a new line begun before group `break_before` too; the lines,
// and the group that begins each.
struct Filled {
    std::vector<std::string> lines;
    std::vector<std::size_t> first_groups;
};
Filled fill(const std::vector<Atom>& atoms, const std::vector<Group>& groups, std::size_t width,
            std::size_t indent, std::size_t continuation, std::size_t break_before) {
    Filler lines(width, indent, continuation);
    std::vector<std::size_t> first_groups;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        if (g == break_before && !lines.empty()) lines.new_line();
        const std::size_t before = lines.lines();
        const bool was_empty = lines.empty();
        lines.put(std::span(atoms).subspan(group.begin, group.end - group.begin), group.columns,
                  group.path_starts);
        if (lines.lines() != before || (was_empty && !lines.empty())) first_groups.push_back(g);
        // A long path has lines of its own: what follows it begins a new one.
        if (group.path_ends) lines.new_line();
    }
    return {std::move(lines).done(), std::move(first_groups)};
}

}  // namespace

std::vector<std::string> wrap(const Line& given, std::size_t width, std::size_t indent,
                              std::size_t continuation, Language language) {
    // Spaces that lead the line indent it and its continuations further: an item under a label.
    Line line = given;
    if (!line.empty() && line.front().kind == Piece::Kind::text) {
        const std::size_t spaces = line.front().text.find_first_not_of(' ');
        const std::size_t n = spaces == std::string::npos ? line.front().text.size() : spaces;
        line.front().text.erase(0, n);
        indent += n;
        continuation += n;
    }
    const std::vector<Atom> atoms =
        atoms_of(line, width > continuation ? width - continuation : 1, language);
    const std::vector<Group> groups = groups_of(atoms);
    Filled filled = fill(atoms, groups, width, indent, continuation, groups.size());
    // A last line of one character alone takes the two before it from the line above.
    const std::vector<std::size_t>& first = filled.first_groups;
    if (first.size() >= 2 && first.back() + 1 == groups.size() &&
        lone_character(atoms, groups.back()) && first.back() >= first[first.size() - 2] + 3) {
        filled = fill(atoms, groups, width, indent, continuation, first.back() - 2);
    }
    return std::move(filled.lines);
}

}  // namespace program
