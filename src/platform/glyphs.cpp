// SPDX-License-Identifier: MIT
// The glyph of every code page 437 byte as UTF-8, the way back for typed characters, and the
// message text for the user's character set.
#include "platform/glyphs.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>

// Unicode code point of each code page 437 byte; 0x00 shows as a space.
// clang-format off: eight code points a line, each line marked with its first byte
static constexpr unsigned short cp437_unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};
// clang-format on

// The UTF-8 encodings of the table, worked out by the compiler: up to three bytes and an end.
struct glyph_texts {
    char text[256][4];
};

static constexpr glyph_texts encode_glyphs() {
    glyph_texts glyphs{};
    for (int byte = 0; byte < 256; ++byte) {
        unsigned cp = cp437_unicode[byte];
        char* out = glyphs.text[byte];
        if (cp < 0x80) {
            out[0] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            out[0] = static_cast<char>(0xC0 | (cp >> 6));
            out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out[0] = static_cast<char>(0xE0 | (cp >> 12));
            out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return glyphs;
}

static constexpr glyph_texts glyph_text = encode_glyphs();

unsigned cp437_codepoint(unsigned char byte) { return cp437_unicode[byte]; }

const char* cp437_glyph(unsigned char byte) { return glyph_text.text[byte]; }

// The character at a position of a UTF-8 text: its code point and its length in bytes, 0 for a
// byte that begins no whole sequence.
static size_t utf8_decode(const std::string& text, size_t at, unsigned& codepoint) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        codepoint = lead;
        return 1;
    }
    size_t length = lead >= 0xF0 && lead < 0xF8   ? 4
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                                                  : 0;
    if (length == 0 || at + length > text.size()) return 0;
    codepoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        codepoint = codepoint << 6 | (next & 0x3F);
    }
    return length;
}

size_t utf8_character_length(const std::string& text, size_t at) {
    unsigned codepoint = 0;
    size_t length = utf8_decode(text, at, codepoint);
    return length ? length : 1;
}

bool utf8_is_valid(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        unsigned codepoint = 0;
        size_t length = utf8_decode(text, at, codepoint);
        if (length == 0) return false;
        // The shortest form only, and only the code points of Unicode.
        static const unsigned smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (codepoint < smallest[length] || codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint < 0xE000))
            return false;
        at += length;
    }
    return true;
}

// The C locale (by name, or where no variable names one) is known without loading a locale.
bool locale_is_utf8() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    if (!name || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0) return false;
    const char* current = setlocale(LC_CTYPE, nullptr);
    std::string before = current ? current : "C";
    bool utf8 = setlocale(LC_CTYPE, "") != nullptr && strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    setlocale(LC_CTYPE, before.c_str());  // the program's own locale is left as it was
    return utf8;
}

std::string message_text(const std::string& text) { return message_text(text, locale_is_utf8()); }

std::string message_text(const std::string& text, bool utf8) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
            out += '?';
            ++at;
            continue;
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        unsigned codepoint = 0;
        size_t length = utf8_decode(text, at, codepoint);
        if (length == 0 || !utf8_is_valid(text.substr(at, length))) {
            out += '?';  // a byte of a broken sequence; the next byte is read afresh
            ++at;
            continue;
        }
        if (codepoint < 0xA0) {
            out += '?';  // a C1 control character, whole
            at += length;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

std::string cp437_from_utf8(const std::string& text) {
    // A name that is no UTF-8 is code page 437 already (a profile or a file of the DOS program).
    if (!utf8_is_valid(text)) return text;
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        unsigned codepoint = 0;
        size_t length = utf8_decode(text, at, codepoint);
        if (length == 0) {
            out += '?';
            ++at;
            continue;
        }
        int byte = cp437_from_unicode(codepoint);
        out += byte >= 0 ? static_cast<char>(byte) : '?';
        at += length;
    }
    return out;
}

// Typed characters come back only to the upper half of the code page: the lower half's glyphs
// stand for control bytes, which a typed symbol must never become.
int cp437_from_unicode(unsigned codepoint) {
    if (codepoint < 0x80) return static_cast<int>(codepoint);
    for (int byte = 0x80; byte < 256; ++byte)
        if (cp437_unicode[byte] == codepoint) return byte;
    return -1;
}

// The VT100 line-drawing set by code page 437 byte, from 0xB0: shades, then lines, corners and
// tees, single and double alike (the set has single lines only), then the blocks.
// clang-format off: sixteen bytes a line
static const char line_drawing_b0[48] = {
    'a', 'a', 'a', 'x', 'u', 'u', 'u', 'k', 'k', 'u', 'x', 'k', 'j', 'j', 'j', 'k',
    'm', 'v', 'w', 't', 'q', 'n', 't', 't', 'm', 'l', 'v', 'w', 't', 'q', 'n', 'v',
    'v', 'w', 'w', 'm', 'm', 'l', 'l', 'n', 'n', 'j', 'l', '0', '0', '0', '0', '0',
};
// What the same bytes look like in plain ASCII.
static const char ascii_b0[48] = {
    ':', '%', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '-', '+', '+',
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',
};
// The nearest ASCII of 0x80 to 0xAF and of 0xE0 to 0xFF.
static const char ascii_80[48] = {
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',
    'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f',
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '-', '-', '?', '?', '!', '<', '>',
};
static const char ascii_e0[32] = {
    'a', 'B', 'G', 'p', 'S', 's', 'u', 't', 'F', 'O', 'O', 'd', '8', 'f', 'e', 'n',
    '=', '+', '>', '<', '?', '?', '/', '~', 'o', '.', '.', 'v', 'n', '2', '#', ' ',
};
// clang-format on

char cp437_line_drawing(unsigned char byte) {
    if (byte >= 0xB0 && byte < 0xE0) return line_drawing_b0[byte - 0xB0];
    switch (byte) {
    case 0x04: return '`';  // diamond
    case 0x07:
    case 0xF9:
    case 0xFA: return '~';  // bullets
    case 0x10:
    case 0x1A: return '+';  // arrows right
    case 0x11:
    case 0x1B: return ',';  // arrows left
    case 0x18:
    case 0x1E: return '-';  // arrows up
    case 0x19:
    case 0x1F: return '.';  // arrows down
    case 0x9C: return '}';  // pound sign
    case 0xE3: return '{';  // pi
    case 0xF1: return 'g';  // plus or minus
    case 0xF2: return 'z';  // greater than or equal
    case 0xF3: return 'y';  // less than or equal
    case 0xF8: return 'f';  // degree
    case 0xFE: return '0';  // square
    default: return 0;
    }
}

char cp437_ascii(unsigned char byte) {
    if (byte == 0) return ' ';
    if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
    if (byte >= 0x80 && byte < 0xB0) return ascii_80[byte - 0x80];
    if (byte >= 0xB0 && byte < 0xE0) return ascii_b0[byte - 0xB0];
    if (byte >= 0xE0) return ascii_e0[byte - 0xE0];
    switch (byte) {
    case 0x10:
    case 0x1A: return '>';
    case 0x11:
    case 0x1B: return '<';
    case 0x18:
    case 0x1E: return '^';
    case 0x19:
    case 0x1F: return 'v';
    case 0x07:
    case 0x09: return 'o';
    case 0x04: return '*';
    default: return '?';
    }
}
