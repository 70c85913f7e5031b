#include "text/cp932.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace text::cp932 {
namespace {

struct Pair {
    std::uint16_t code;  // a byte, or lead * 256 + trail
    char32_t code_point;
};

// Every character, in code order.
constexpr Pair characters[] = {
#include "text/cp932_table.inc"
};

// Characters that other converters write in place of the code page's own, with the codes
// Windows gives them.
constexpr Pair other_forms[] = {
    {0x8160, 0x301C}, {0x817C, 0x2212}, {0x8161, 0x2016}, {0x815C, 0x2014},
    {0x8191, 0x00A2}, {0x8192, 0x00A3}, {0x81CA, 0x00AC},
};

constexpr char32_t replacement = 0xFFFD;

bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

std::optional<char32_t> character(std::uint16_t code) {
    const Pair* it = std::lower_bound(std::begin(characters), std::end(characters), code,
                                      [](const Pair& p, std::uint16_t c) { return p.code < c; });
    if (it == std::end(characters) || it->code != code) return std::nullopt;
    return it->code_point;
}

// The character at the start of non-empty `bytes`, and how many bytes it or its fault takes.
struct Step {
    std::optional<char32_t> code_point;
    std::size_t size;
};

Step step(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (!is_lead(lead)) return {character(lead), 1};
    if (bytes.size() < 2 || !is_trail(static_cast<unsigned char>(bytes[1]))) return {{}, 1};
    const auto trail = static_cast<unsigned char>(bytes[1]);
    return {character(static_cast<std::uint16_t>(lead << 8 | trail)), 2};
}

// Lower ranks first where one character has several codes; the rows 0xED-0xEE are never written.
int rank(std::uint16_t code) {
    const unsigned lead = code >> 8;
    if (lead == 0x87) return 1;
    if (lead >= 0xFA) return 2;
    return 0;
}

// The code of every character, sorted by code point.
const std::vector<Pair>& codes() {
    static const std::vector<Pair> list = [] {
        std::vector<Pair> all;
        for (const Pair& p : characters) {
            if (p.code >> 8 != 0xED && p.code >> 8 != 0xEE) all.push_back(p);
        }
        all.insert(all.end(), std::begin(other_forms), std::end(other_forms));
        std::sort(all.begin(), all.end(), [](const Pair& a, const Pair& b) {
            if (a.code_point != b.code_point) return a.code_point < b.code_point;
            return rank(a.code) < rank(b.code);
        });
        const auto last = std::unique(all.begin(), all.end(), [](const Pair& a, const Pair& b) {
            return a.code_point == b.code_point;
        });
        all.erase(last, all.end());
        return all;
    }();
    return list;
}

// What the first byte of a UTF-8 sequence of more than one byte says: its length, the code
// point bits it carries and the range of the second byte. None when no sequence starts so.
struct Utf8Lead {
    std::size_t size;
    char32_t bits;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

std::optional<Utf8Lead> utf8_lead(unsigned char b0) {
    if (b0 >= 0xC2 && b0 <= 0xDF) return Utf8Lead{2, b0 & 0x1Fu};
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        Utf8Lead lead{3, b0 & 0x0Fu};
        if (b0 == 0xE0) lead.low = 0xA0;   // no overlong forms
        if (b0 == 0xED) lead.high = 0x9F;  // no surrogates
        return lead;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        Utf8Lead lead{4, b0 & 0x07u};
        if (b0 == 0xF0) lead.low = 0x90;
        if (b0 == 0xF4) lead.high = 0x8F;  // nothing past U+10FFFF
        return lead;
    }
    return std::nullopt;
}

// The code point of the well-formed UTF-8 sequence at the start of non-empty `text`, and its
// length; no code point, and a length of one byte, when the sequence is ill-formed.
Step utf8_step(std::string_view text) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return {b0, 1};
    const std::optional<Utf8Lead> lead = utf8_lead(b0);
    if (!lead || text.size() < lead->size) return {{}, 1};
    char32_t value = lead->bits;
    for (std::size_t i = 1; i < lead->size; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < (i == 1 ? lead->low : 0x80) || b > (i == 1 ? lead->high : 0xBF)) return {{}, 1};
        value = value << 6 | (b & 0x3Fu);
    }
    return {value, lead->size};
}

// Walks `bytes` character by character as `step_fn` reads them, handing `visit` each step and
// its offset; stops when `visit` returns false.
template <class StepFn, class Visit>
void for_each_step(std::string_view bytes, StepFn step_fn, Visit visit) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Step s = step_fn(bytes.substr(i));
        if (!visit(s, i)) return;
        i += s.size;
    }
}

// The offset of the first step of `bytes` that is no character, if any.
template <class StepFn>
std::optional<std::size_t> first_fault(std::string_view bytes, StepFn step_fn) {
    std::optional<std::size_t> fault;
    for_each_step(bytes, step_fn, [&](const Step& s, std::size_t at) {
        if (!s.code_point) fault = at;
        return s.code_point.has_value();
    });
    return fault;
}

// The characters of `bytes`, each step that is no character a replacement character.
template <class StepFn>
std::u32string decoded(std::string_view bytes, StepFn step_fn) {
    std::u32string out;
    for_each_step(bytes, step_fn, [&](const Step& s, std::size_t) {
        out += s.code_point.value_or(replacement);
        return true;
    });
    return out;
}

}  // namespace

std::optional<std::string> encode(char32_t code_point) {
    const std::vector<Pair>& list = codes();
    const auto it = std::lower_bound(list.begin(), list.end(), code_point,
                                     [](const Pair& p, char32_t c) { return p.code_point < c; });
    if (it == list.end() || it->code_point != code_point) return std::nullopt;
    if (it->code < 0x100) return std::string(1, static_cast<char>(it->code));
    return std::string{static_cast<char>(it->code >> 8), static_cast<char>(it->code & 0xFF)};
}

std::optional<std::size_t> first_invalid(std::string_view bytes) {
    return first_fault(bytes, step);
}

std::u32string decode(std::string_view bytes) { return decoded(bytes, step); }

std::string to_utf8(std::u32string_view code_points) {
    std::string out;
    const auto put = [&](char32_t bits) { out += static_cast<char>(bits); };
    for (char32_t c : code_points) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | c >> 6);
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | c >> 12);
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | c >> 18);
            put(0x80 | (c >> 12 & 0x3F));
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::size_t> utf8_fault(std::string_view text) {
    return first_fault(text, utf8_step);
}

std::u32string utf8_code_points(std::string_view text) { return decoded(text, utf8_step); }

FromUtf8 from_utf8(std::string_view text) {
    FromUtf8 out;
    for_each_step(text, utf8_step, [&](const Step& s, std::size_t) {
        if (!s.code_point) {
            out.ill_formed = true;
            return false;
        }
        const std::optional<std::string> bytes = encode(*s.code_point);
        if (!bytes) {
            out.unencodable = s.code_point;
            return false;
        }
        out.bytes += *bytes;
        return true;
    });
    return out;
}

}  // namespace text::cp932
