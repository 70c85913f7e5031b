// Every text the program shows, in Japanese and English, and the values that stand for a message
// until it is shown. A message is made where a problem is found (a catalogue entry and its
// values); it becomes text in the user's language only when it is shown (render() and the
// console's printing), never where it is made.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace program {

enum class Language { japanese, english };

// One value per entry of the catalogue (program/messages.def), in its order.
enum class MessageId : std::uint16_t {
#define MESSAGE(name, kinds, japanese, english) name,
#include "program/messages.def"
#undef MESSAGE
};

// The kinds of a message's values. Each shows as its text (UTF-8) or its number; they differ so
// that what shows them can tell a name or a path, which must stay whole, from other text.
struct FileName {  // one of the program's files, or a file beside them
    std::string text;
    bool operator==(const FileName&) const = default;
};
struct Path {  // a path as the user gave it or as the run found it
    std::string text;
    bool operator==(const Path&) const = default;
};
struct CellText {  // what the user typed into a cell of the system table
    std::string text;
    bool operator==(const CellText&) const = default;
};
struct Text {  // any other text: an option as typed, a column's letters, the system's words
    std::string text;
    bool operator==(const Text&) const = default;
};
struct Number {  // a row, a world, a place, a code: shown in decimal with its sign
    template <std::integral N>
    constexpr Number(N n) : value(static_cast<std::int64_t>(n)) {}
    std::int64_t value;
    bool operator==(const Number&) const = default;
};
struct Quantity {  // a count, a sum, a size, an offset: shown with its digits in groups (1,302)
    template <std::integral N>
    constexpr Quantity(N n) : value(static_cast<std::int64_t>(n)) {}
    std::int64_t value;
    bool operator==(const Quantity&) const = default;
};
// An error code of the system: errno on POSIX, GetLastError() on Windows. It shows as the
// system's text for the code.
struct SystemError {
    std::uint32_t code = 0;
    bool operator==(const SystemError&) const = default;
};

struct Arg;
namespace msg {
template <MessageId id, class Kinds>
struct Maker;
}  // namespace msg

// A message holds messages (its values, their lines and details): the types below and their
// comparisons call one another by design, which clang-tidy's misc-no-recursion flags.
// NOLINTBEGIN(misc-no-recursion)

// A catalogue entry and the values of its numbered placeholders ({1}, {2}, …), of the entry's
// kinds: the makers of namespace msg alone make one, from exactly those kinds.
class Message {
  public:
    MessageId id() const { return id_; }
    const std::vector<Arg>& args() const { return args_; }
    bool operator==(const Message&) const;

  private:
    template <MessageId, class>
    friend struct msg::Maker;
    Message(MessageId id, std::vector<Arg> args);

    MessageId id_;
    std::vector<Arg> args_;
};

// Messages shown one after the other, joined with the language's list separator.
using MessageList = std::vector<Message>;

// Lines that follow a message's sentences, one entry of the list a line (the missing files, the
// slots of each world).
struct Lines {
    MessageList lines;
    bool operator==(const Lines&) const = default;
};

// The part of a message for whoever investigates rather than for the user (where in a damaged
// file, in numbers): a line of its own after the sentences, beginning 「詳細：」 / "details:".
struct Detail {
    Message message;
    bool operator==(const Detail&) const = default;
};

// The value of one placeholder.
struct Arg {
    using Value = std::variant<FileName, Path, CellText, Text, Number, Quantity, Message,
                               MessageList, Lines, Detail, SystemError>;
    Value value;

    Arg(FileName v) : value(std::move(v)) {}
    Arg(Path v) : value(std::move(v)) {}
    Arg(CellText v) : value(std::move(v)) {}
    Arg(Text v) : value(std::move(v)) {}
    Arg(Number v) : value(v) {}
    Arg(Quantity v) : value(v) {}
    Arg(Message v) : value(std::move(v)) {}
    Arg(MessageList v) : value(std::move(v)) {}
    Arg(Lines v) : value(std::move(v)) {}
    Arg(Detail v) : value(std::move(v)) {}
    Arg(SystemError v) : value(v) {}
    bool operator==(const Arg& other) const = default;
};

// NOLINTEND(misc-no-recursion)

namespace msg {

// Makes the messages of one entry from values of exactly its kinds. An entry's kinds, such as
// (FileName, Path), reach it as the function type void(FileName, Path), which holds them as a pack.
template <MessageId id, class Kinds>
struct Maker;
template <MessageId id, class... Kinds>
struct Maker<id, void(Kinds...)> {
    static constexpr std::size_t count = sizeof...(Kinds);
    Message operator()(Kinds... values) const { return Message(id, {Arg(std::move(values))...}); }
};

// One maker per entry, named as the entry: msg::input_missing(FileName{…}, Path{…}).
#define MESSAGE(name, kinds, japanese, english) \
    inline constexpr Maker<MessageId::name, void kinds> name{};
#include "program/messages.def"
#undef MESSAGE

}  // namespace msg

struct CatalogueEntry {
    MessageId id;
    std::string_view japanese;
    std::string_view english;
};

// Every entry, in the order of MessageId.
std::span<const CatalogueEntry> catalogue();

// A run of a line's text (UTF-8). A file name stays whole where a line is wrapped; so does a path,
// unless it is longer than a line, and then it breaks only at its separators.
struct Piece {
    enum class Kind : std::uint8_t { text, name, path };
    std::string text;
    Kind kind = Kind::text;
    bool operator==(const Piece&) const = default;
};
using Line = std::vector<Piece>;

// The message as lines: its sentences first, then the lines that its Lines and Detail values
// add, in the order of their placeholders.
std::vector<Line> render_lines(const Message& message, Language language);

// The message as UTF-8 text in `language`: its lines joined with line ends, each after the first
// indented by two spaces.
std::string render(const Message& message, Language language);

// The text of a line.
std::string line_text(const Line& line);

// Japanese when the user's language is Japanese: on Windows the user's UI language, elsewhere
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
Language user_language();

}  // namespace program
