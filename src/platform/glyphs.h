// Code page 437: the Unicode character of every byte, as the screen shows it, and back.
#pragma once

// The Unicode code point of a code page 437 byte's glyph (0x00 shows as a space).
unsigned cp437_codepoint(unsigned char byte);
// The UTF-8 text of a code page 437 byte's glyph.
const char* cp437_glyph(unsigned char byte);
// The code page 437 byte for a Unicode code point, or -1 where it has no glyph there.
int cp437_from_unicode(unsigned codepoint);
