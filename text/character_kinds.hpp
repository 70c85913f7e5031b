// Kinds of characters that code page 932 cannot hold, for messages that must name such a
// character without drawing it: an emoji, or one that a console shows as nothing or as a box.
#pragma once

namespace text {

// An emoji or a part of an emoji sequence (a variation selector, a joiner, a skin tone).
bool is_emoji(char32_t code_point);

// Whether a console may show the character as nothing or as a box: every character beyond the
// Basic Multilingual Plane, and controls, format characters, combining marks, spaces other than
// U+0020, private use and unassigned code points.
bool is_hard_to_show(char32_t code_point);

}  // namespace text
