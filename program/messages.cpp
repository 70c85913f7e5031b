#include "program/messages.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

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

// Whether `args` are values of these kinds, in this order.
template <class... Kinds, std::size_t... I>
bool hold(const std::vector<Arg>& args, std::index_sequence<I...>) {
    return args.size() == sizeof...(Kinds) && (std::holds_alternative<Kinds>(args[I].value) && ...);
}
template <class... Kinds>
bool are_of(const std::vector<Arg>& args, void (*)(Kinds...)) {
    return hold<Kinds...>(args, std::index_sequence_for<Kinds...>{});
}

// Whether `args` are values of the entry's kinds.
bool fit(MessageId id, const std::vector<Arg>& args) {
    switch (id) {
#define MESSAGE(name, kinds, japanese, english) \
    case MessageId::name:                       \
        return are_of(args, static_cast<void(*) kinds>(nullptr));
#include "program/messages.def"
#undef MESSAGE
    }
    return false;
}

std::string_view text_of(MessageId id, Language language) {
    const CatalogueEntry& e = entries[static_cast<std::size_t>(id)];
    return language == Language::japanese ? e.japanese : e.english;
}

std::string render_arg(const Arg& arg, Language language);

std::string system_error_text(SystemError error, Language language);

// Replaces each {N} of the pattern with the N-th value.
std::string fill(std::string_view pattern, const std::vector<Arg>& args, Language language) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const Placeholder p = placeholder_at(pattern, i);
        if (p.number >= 1 && p.number <= args.size()) {
            out += render_arg(args[p.number - 1], language);
            i += p.length - 1;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

std::string render_arg(const Arg& arg, Language language) {
    struct Visitor {
        Language language;
        std::string operator()(const FileName& name) const { return name.text; }
        std::string operator()(const Path& path) const { return path.text; }
        std::string operator()(const CellText& cell) const { return cell.text; }
        std::string operator()(const Text& text) const { return text.text; }
        std::string operator()(Number n) const { return std::to_string(n.value); }
        std::string operator()(const Message& m) const { return render(m, language); }
        std::string operator()(const MessageList& list) const {
            std::string out;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i > 0) out += text_of(MessageId::list_separator, language);
                out += render(list[i], language);
            }
            return out;
        }
        std::string operator()(const Detail& detail) const {
            return render(detail.message, language);
        }
        std::string operator()(SystemError e) const { return system_error_text(e, language); }
    };
    return std::visit(Visitor{language}, arg.value);
}

#ifdef _WIN32

std::string utf8_of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The system's own text for the code, in the user's language when the system has it.
std::string system_error_text(SystemError error, Language language) {
    const LANGID wanted = language == Language::japanese
                              ? MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)
                              : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    for (const LANGID id : {wanted, LANGID{0}}) {
        wchar_t* buffer = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error.code, id, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        if (length == 0) continue;
        std::wstring text(buffer, length);
        LocalFree(buffer);
        while (!text.empty() &&
               (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' ||
                text.back() == L'。' || text.back() == L' ')) {
            text.pop_back();
        }
        return fill(text_of(MessageId::error_other, language),
                    {Text{utf8_of(text)}, Number{error.code}}, language);
    }
    return fill(text_of(MessageId::error_other, language), {Text{"error"}, Number{error.code}},
                language);
}

#else

// The catalogue's text for the common codes; the C library's English text for the others.
std::string system_error_text(SystemError error, Language language) {
    struct Known {
        int code;
        MessageId id;
    };
    static constexpr Known known[] = {
        {ENOENT, error_no_entry},
        {EACCES, error_access},
        {EPERM, error_not_permitted},
        {EROFS, error_read_only_fs},
        {ENOSPC, error_no_space},
        {EDQUOT, error_quota},
        {EIO, error_io},
        {EISDIR, error_is_folder},
        {ENOTDIR, error_not_folder},
        {ENAMETOOLONG, error_name_too_long},
        {ELOOP, error_too_many_links},
        {EMFILE, error_too_many_files},
        {ENFILE, error_too_many_files},
        {EBUSY, error_busy},
        {ETXTBSY, error_busy},
        {EEXIST, error_exists},
        {ENOMEM, error_no_memory},
        {EFBIG, error_too_big},
    };
    const int code = static_cast<int>(error.code);
    for (const Known& k : known) {
        if (k.code == code) return std::string(text_of(k.id, language));
    }
    return fill(text_of(MessageId::error_other, language),
                {Text{std::strerror(code)}, Number{code}}, language);
}

#endif

}  // namespace

Message::Message(MessageId id, std::vector<Arg> args) : id_(id), args_(std::move(args)) {
    if (!fit(id_, args_)) throw std::logic_error("a message with values not of its entry's kinds");
}

bool Message::operator==(const Message& other) const {
    return id_ == other.id_ && args_ == other.args_;
}

std::span<const CatalogueEntry> catalogue() { return entries; }

std::string render(const Message& message, Language language) {
    return fill(text_of(message.id(), language), message.args(), language);
}

Language user_language() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::japanese
                                                                      : Language::english;
#else
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return std::strncmp(value, "ja", 2) == 0 ? Language::japanese : Language::english;
        }
    }
    return Language::english;
#endif
}

}  // namespace program
