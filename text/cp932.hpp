// Code page 932, the Shift-JIS of Windows, in which the stage editor keeps every text: decoding
// for checks and display, and encoding of UTF-8 text the way Windows converts it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text::cp932 {

// The bytes (one or two) of a character, or none when code page 932 cannot hold it. Where the
// code page has several codes for one character, Windows' choice: the JIS rows, then NEC row 13
// (0x87xx), then the IBM rows 0xFA-0xFC, never the NEC-selected rows 0xED-0xEE. U+301C, U+2212,
// U+2016, U+2014, U+00A2, U+00A3 and U+00AC, which other converters write for 〜 − ‖ — ¢ £ ¬,
// become those characters too.
std::optional<std::string> encode(char32_t code_point);

// The offset of the first byte that does not begin a character, if any.
std::optional<std::size_t> first_invalid(std::string_view bytes);

// The characters of `bytes`. A lead byte and a second byte that make no character become one
// U+FFFD; any other byte that begins no character becomes one U+FFFD on its own.
std::u32string decode(std::string_view bytes);

// Code points as UTF-8, for display.
std::string to_utf8(std::u32string_view code_points);

// The offset of the first byte of `text` that is not part of well-formed UTF-8, if any.
std::optional<std::size_t> utf8_fault(std::string_view text);

// The code points of UTF-8 text; a byte that begins no well-formed character becomes U+FFFD.
std::u32string utf8_code_points(std::string_view text);

// UTF-8 text in code page 932; conversion stops at the first fault.
struct FromUtf8 {
    std::string bytes;                    // the whole text when there is no fault
    bool ill_formed = false;              // the text is not UTF-8
    std::optional<char32_t> unencodable;  // the first character code page 932 cannot hold
};
FromUtf8 from_utf8(std::string_view text);

}  // namespace text::cp932
