// The columns that a character takes on a console.
#pragma once

#include <cstddef>

namespace text {

// Two for East Asian wide characters, and for the ambiguous ones where `ambiguous_wide` (as a
// Japanese console shows them); none for combining marks; one for the others.
std::size_t columns_of(char32_t c, bool ambiguous_wide);

}  // namespace text
