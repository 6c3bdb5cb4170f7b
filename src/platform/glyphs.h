// SPDX-License-Identifier: MIT
// Code page 437: the Unicode character of every byte, as the screen shows it, and back; and the
// text of a message line in the user's character set.
#pragma once

#include <cstddef>
#include <string>

// The Unicode code point of a code page 437 byte's glyph (0x00 shows as a space).
unsigned cp437_codepoint(unsigned char byte);
// The UTF-8 text of a code page 437 byte's glyph.
const char* cp437_glyph(unsigned char byte);
// The code page 437 byte for a Unicode code point, or -1 where it has no glyph there.
int cp437_from_unicode(unsigned codepoint);
// A name from the disk (a file name, a class name) as code page 437 bytes for the screen, by the
// rule kvpriest-index follows too: a name that is valid UTF-8 has each character the code page
// holds as its byte, any other as "?"; a name that is not (the DOS program's code page 437
// bytes) stays as it is. Control bytes stay, to be shown as their glyphs.
std::string cp437_from_utf8(const std::string& text);
// The bytes of the character that begins at a position of a valid UTF-8 name: a whole UTF-8
// sequence, else one byte.
size_t utf8_character_length(const std::string& text, size_t at);
// Whether a text is well-formed UTF-8: no broken or overlong sequence, no surrogate, nothing
// above U+10FFFF.
bool utf8_is_valid(const std::string& text);
// Whether the user's locale has UTF-8 for its character set (the program itself stays in the C
// locale).
bool locale_is_utf8();
// A text (a message that names a file) as one line a terminal shows as text: in UTF-8 every
// control character (C0, DEL and U+0080-U+009F) and every byte of a broken sequence becomes "?";
// in any other character set every byte that is a control or above 127 does. The first form
// asks the locale.
std::string message_text(const std::string& text);
std::string message_text(const std::string& text, bool utf8);
// For a terminal without UTF-8: the VT100 line-drawing character that draws a byte's glyph
// (lines, corners, tees, shades, arrows), or 0 where the set has none.
char cp437_line_drawing(unsigned char byte);
// The nearest ASCII character of a byte's glyph ("?" where there is none; a byte below 128 that
// prints stays itself).
char cp437_ascii(unsigned char byte);

// Code page 437 bytes the screen draws with.
constexpr unsigned char cp437_light_shade = 0xB0;   // the desktop's pattern
constexpr unsigned char cp437_medium_shade = 0xB1;  // a scroll bar's track
constexpr unsigned char cp437_arrow_up = 0x1E;      // a scroll bar's ends
constexpr unsigned char cp437_arrow_down = 0x1F;
constexpr unsigned char cp437_check_mark = 0xFB;
constexpr unsigned char cp437_single_top_left = 0xDA;  // single-line frames
constexpr unsigned char cp437_single_top_right = 0xBF;
constexpr unsigned char cp437_single_bottom_left = 0xC0;
constexpr unsigned char cp437_single_bottom_right = 0xD9;
constexpr unsigned char cp437_single_horizontal = 0xC4;
constexpr unsigned char cp437_single_vertical = 0xB3;
constexpr unsigned char cp437_single_tee_right = 0xC3;  // a separator's left end: the frame's left line
constexpr unsigned char cp437_single_tee_left = 0xB4;   // a separator's right end
constexpr unsigned char cp437_double_top_left = 0xC9;   // double-line frames
constexpr unsigned char cp437_double_top_right = 0xBB;
constexpr unsigned char cp437_double_bottom_left = 0xC8;
constexpr unsigned char cp437_double_bottom_right = 0xBC;
constexpr unsigned char cp437_double_horizontal = 0xCD;
constexpr unsigned char cp437_double_vertical = 0xBA;
