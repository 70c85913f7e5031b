// Lines of text as a console shows them: the columns each character takes, and long lines
// broken where Japanese and English text may break: never inside a file name, a path longer
// than a line on lines of its own broken only at its separators, no line starting with a
// closing mark (。、）」ー or a small kana) and none ending with an opening bracket.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "program/messages.hpp"

namespace program {

// The columns a code point takes on a console: two for East Asian wide ones and, in Japanese,
// the ambiguous ones; none for combining marks; one for the others.
std::size_t columns_of(char32_t c, Language language);
// The columns of UTF-8 text.
std::size_t columns_of(std::string_view utf8, Language language);

// `line` as lines of at most `width` columns each where it can be broken so: the first begins
// with `indent` spaces, the others with `continuation` spaces, each with the spaces that lead
// `line` besides.
std::vector<std::string> wrap(const Line& line, std::size_t width, std::size_t indent,
                              std::size_t continuation, Language language);

}  // namespace program
