#include "program/messages.hpp"

#include <utility>

#include "platform/system.hpp"

namespace program {
namespace {

using enum MessageId;

// The texts of each entry, in the order of MessageId.
constexpr CatalogueEntry entries[] = {
#define MESSAGE(name, kinds, japanese, english) {MessageId::name, japanese, english},
#include "program/messages.def"
#undef MESSAGE
};

// The placeholder {N} that starts at `at` in a text, and its length; `number` is 0 where none
// does. Read alike when texts are checked and when they are filled.
struct Placeholder {
    std::size_t number = 0;
    std::size_t length = 0;
};
constexpr Placeholder placeholder_at(std::string_view text, std::size_t at) {
    if (text[at] != '{') return {};
    std::size_t end = at + 1;
    std::size_t n = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        n = n * 10 + static_cast<std::size_t>(text[end++] - '0');
    if (end == at + 1 || end == text.size() || text[end] != '}') return {};
    return {n, end + 1 - at};
}

// Whether the text's placeholders are exactly {1} to {count}, each at least once.
constexpr bool uses_each_value(std::string_view text, std::size_t count) {
    if (count >= 64) return false;
    std::uint64_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t n = placeholder_at(text, i).number;
        if (n > count) return false;
        if (n > 0) used |= std::uint64_t{1} << (n - 1);
    }
    return used == (std::uint64_t{1} << count) - 1;
}

// Each entry's texts place every value of its kinds, and no other: both languages show the same.
#define MESSAGE(name, kinds, japanese, english)                                                  \
    static_assert(                                                                               \
        uses_each_value(japanese, msg::name.count) && uses_each_value(english, msg::name.count), \
        #name ": its texts use {1} to {N} for its N values, each one");
#include "program/messages.def"
#undef MESSAGE

std::string_view text_of(MessageId id, Language language) {
    const CatalogueEntry& e = entries[static_cast<std::size_t>(id)];
    return language == Language::japanese ? e.japanese : e.english;
}

std::string system_error_text(SystemError error, Language language);

// A cell's text (UTF-8) as a message shows it: a control character (a backspace or an escape
// from a file that is no table, a tab among blanks) by its code, "(U+0008)", never itself.
std::string shown_cell_text(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c >= 0x20 && c != 0x7F && !c1) {
            out += text[i];
            continue;
        }
        if (c1) c = static_cast<unsigned char>(text[++i]);
        out += "(U+00";
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ')';
    }
    return out;
}

// A message being filled in: the line of its sentences, and the lines that follow it.
struct Filling {
    std::vector<Line> lines{Line{}};

    void add(std::string_view text, Piece::Kind kind = Piece::Kind::text) {
        Line& line = lines.front();
        if (kind == Piece::Kind::text && !line.empty() && line.back().kind == Piece::Kind::text) {
            line.back().text += text;
            return;
        }
        if (!text.empty() || kind != Piece::Kind::text) line.push_back({std::string(text), kind});
    }
    // A message inside this one: its first line goes where it stands, the rest follow.
    void add(const std::vector<Line>& inner) {
        for (const Piece& piece : inner.front()) add(piece.text, piece.kind);
        lines.insert(lines.end(), inner.begin() + 1, inner.end());
    }
    void follow(std::vector<Line> more) {
        for (Line& line : more) lines.push_back(std::move(line));
    }
};

// The number with a comma between each group of three digits.
std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n);
    const std::size_t first = n < 0 ? 1 : 0;
    for (std::size_t at = digits.size(); at > first + 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

void fill_arg(Filling& out, const Arg& arg, Language language) {
    struct Visitor {
        Filling& out;
        Language language;
        void operator()(const FileName& name) const { out.add(name.text, Piece::Kind::name); }
        void operator()(const Path& path) const { out.add(path.text, Piece::Kind::path); }
        void operator()(const CellText& cell) const { out.add(shown_cell_text(cell.text)); }
        void operator()(const Text& text) const { out.add(text.text); }
        void operator()(Number n) const { out.add(std::to_string(n.value)); }
        void operator()(Quantity n) const { out.add(grouped(n.value)); }
        void operator()(const Message& m) const { out.add(render_lines(m, language)); }
        void operator()(const MessageList& list) const {
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i > 0) out.add(text_of(MessageId::list_separator, language));
                out.add(render_lines(list[i], language));
            }
        }
        void operator()(const Lines& lines) const {
            for (const Message& m : lines.lines) out.follow(render_lines(m, language));
        }
        void operator()(const Detail& detail) const {
            out.follow(render_lines(msg::detail_line(detail.message), language));
        }
        void operator()(SystemError e) const { out.add(system_error_text(e, language)); }
    };
    std::visit(Visitor{out, language}, arg.value);
}

// Replaces each {N} of the pattern with the N-th value.
std::vector<Line> fill(std::string_view pattern, const std::vector<Arg>& args, Language language) {
    Filling out;
    std::size_t plain = 0;  // where the text since the last placeholder begins
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const Placeholder p = placeholder_at(pattern, i);
        if (p.number >= 1 && p.number <= args.size()) {
            out.add(pattern.substr(plain, i - plain));
            fill_arg(out, args[p.number - 1], language);
            i += p.length - 1;
            plain = i + 1;
        }
    }
    out.add(pattern.substr(plain));
    return std::move(out.lines);
}

// The text of a message that is one line of plain words.
std::string fill_text(std::string_view pattern, const std::vector<Arg>& args, Language language) {
    return line_text(fill(pattern, args, language).front());
}

// The system's own text for the code, in the user's language where it has one, else the
// catalogue's for the common codes and the C library's English text for the others; with the
// code's number.
std::string system_error_text(SystemError error, Language language) {
    const auto numbered = [&](std::string text) {
        return fill_text(text_of(MessageId::error_other, language),
                         {Text{std::move(text)}, Number{error.code}}, language);
    };
    if (const auto text =
            platform::localized_error_text(error.code, language == Language::japanese))
        return numbered(*text);
    const auto catalogue_text = [&](MessageId id) {
        return numbered(std::string(text_of(id, language)));
    };
    using platform::CommonError;
    switch (platform::common_error(error.code)) {
        case CommonError::no_entry:
            return catalogue_text(error_no_entry);
        case CommonError::access:
            return catalogue_text(error_access);
        case CommonError::not_permitted:
            return catalogue_text(error_not_permitted);
        case CommonError::read_only_fs:
            return catalogue_text(error_read_only_fs);
        case CommonError::no_space:
            return catalogue_text(error_no_space);
        case CommonError::quota:
            return catalogue_text(error_quota);
        case CommonError::io:
            return catalogue_text(error_io);
        case CommonError::is_folder:
            return catalogue_text(error_is_folder);
        case CommonError::not_folder:
            return catalogue_text(error_not_folder);
        case CommonError::name_too_long:
            return catalogue_text(error_name_too_long);
        case CommonError::too_many_links:
            return catalogue_text(error_too_many_links);
        case CommonError::too_many_files:
            return catalogue_text(error_too_many_files);
        case CommonError::busy:
            return catalogue_text(error_busy);
        case CommonError::in_use:
            return catalogue_text(error_in_use);
        case CommonError::exists:
            return catalogue_text(error_exists);
        case CommonError::no_memory:
            return catalogue_text(error_no_memory);
        case CommonError::too_big:
            return catalogue_text(error_too_big);
        case CommonError::bad_name:
            return catalogue_text(error_bad_name);
        case CommonError::connection_lost:
            return catalogue_text(error_connection_lost);
        case CommonError::other:
            break;
    }
    return numbered(platform::english_error_text(error.code));
}

}  // namespace

Message::Message(MessageId id, std::vector<Arg> args) : id_(id), args_(std::move(args)) {}

// NOLINTNEXTLINE(misc-no-recursion): a message holds messages (messages.hpp)
bool Message::operator==(const Message& other) const {
    return id_ == other.id_ && args_ == other.args_;
}

std::span<const CatalogueEntry> catalogue() { return entries; }

std::vector<Line> render_lines(const Message& message, Language language) {
    return fill(text_of(message.id(), language), message.args(), language);
}

std::string render(const Message& message, Language language) {
    std::string out;
    for (const Line& line : render_lines(message, language)) {
        if (!out.empty()) out += "\n  ";
        out += line_text(line);
    }
    return out;
}

std::string line_text(const Line& line) {
    std::string out;
    for (const Piece& piece : line) out += piece.text;
    return out;
}

Language user_language() {
    return platform::user_language_is_japanese() ? Language::japanese : Language::english;
}

}  // namespace program
