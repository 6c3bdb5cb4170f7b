// SPDX-License-Identifier: MIT
// What the four exports share: the formats by name, an entry line read into its fields, the
// class's access and why its selection admits an entry, code page 437 as UTF-8, and the escapes
// of HTML, JSON, CSV and Markdown, all of them by runs over text scanned sixteen bytes at a time.
#include "index/index_exports.h"

#include "index/index_layout.h"
#include "platform/ascii.h"
#include "platform/byte_lanes.h"
#include "platform/glyphs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
export_scan_state export_scan = {(__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0)};
#else
export_scan_state export_scan = {false};
#endif

// Gives the export forms their common steps for turning a database line into output text. A form
// cuts each spell line with read_entry_fields, turns the pieces into UTF-8 and passes them through
// its own format's escape, in that order, since the escapes take UTF-8. The JSON form also
// prepares the class's selection once and asks admitting_spheres about each spell. No state is
// kept between calls: results are returned or appended to the caller's string.
static const char* const format_names[] = {"text", "document", "html", "markdown", "json", "csv"};
static const index_format formats[] = {index_format::text,     index_format::document, index_format::html,
                                       index_format::markdown, index_format::json,     index_format::csv};

// The match is exact and case-sensitive; on an unknown name, format keeps the value the caller
// gave it.
bool index_format_named(std::string_view name, index_format& format) {
    for (index_format candidate : formats) {
        if (name == index_format_name(candidate)) {
            format = candidate;
            return true;
        }
    }
    return false;
}

// The enum's value is the index, so format_names must keep the enum's order: html is 2 and finds
// "html". A new format also needs an entry in formats, or its name is not recognised.
const char* index_format_name(index_format format) { return format_names[static_cast<int>(format)]; }

export_request export_request_for(const index_options& options, const std::string& class_name,
                                  const std::string& sphere_code, const std::string& database) {
    export_request request;
    request.class_name = class_name;
    request.sphere_code = sphere_code;
    request.database = database;
    request.two_columns = options.two_columns;
    request.underline = options.underline;
    request.crlf = options.crlf;
    return request;
}

std::unique_ptr<index_form> make_export_form(index_format format, const export_request& request) {
    switch (format) {
    case index_format::html: return make_html_form(request);
    case index_format::markdown: return make_markdown_form(request);
    case index_format::json: return make_json_form(request);
    case index_format::csv: return make_csv_form(request);
    case index_format::text:
    case index_format::document: break;
    }
    return nullptr;
}

// ---- Text scanned sixteen bytes at a time ----------------------------------------------------

namespace {

// The lanes whose byte an escape may change: every control (0-31) and every byte from 127 on
// (code page 437 glyphs), and the kind's own ASCII marks, with a few neighbours where that makes
// fewer comparisons (HTML's and Markdown's =, Markdown's ^ and }). For UTF-8 text this is more
// than its escape changes; the bytes it keeps come out of the escape's table as they are.
template <escape_kind kind>
inline lane_mask changing_lanes(byte_lanes b) {
    // Ranges of bytes, each one subtraction and one comparison: from `low` to `high` (wrapping).
    auto between = [b](unsigned char low, unsigned char high) {
        const byte_lanes from_low = b - low;
        return from_low <= static_cast<unsigned char>(high - low);
    };
    lane_mask found = between(127, 31);  // 127-255 and 0-31
    if constexpr (kind == escape_kind::html) found |= between('&', '\'') | between('<', '>') | (b == '"');
    if constexpr (kind == escape_kind::json) found |= (b == '"') | (b == '\\');
    if constexpr (kind == escape_kind::csv) found |= (b == '"') | (b == ',');  // a comma makes the field quoted
    if constexpr (kind == escape_kind::markdown) {
        // [ \ ] ^ _ `, | } ~ with the controls and glyphs, < = >; # & *.
        found = between('|', 31) | between('[', '`') | between('<', '>') | (b == '#') | (b == '&') | (b == '*');
    }
    return found;
}

inline uint64_t lane_bits_at(lane_mask mask, int lane_group) {
    return static_cast<uint64_t>(lane_bits(mask)) << (lane_group * lane_count);
}

// The bits of each 64 bytes of a padded text, and a word of zeros after them: its bytes that may
// change, its spaces; and whether "(R)" stands in it (found from its opening parentheses, which
// are few).
template <escape_kind kind>
bool scan_blocks(const char* bytes, size_t size, uint64_t* changes, uint64_t* blanks) {
    bool mark = false;
    size_t block = 0;
    for (; block * 64 < size; ++block) {
        const char* at = bytes + block * 64;
        uint64_t changing = 0, blank = 0, opening = 0;
        for (int group = 0; group < 4; ++group) {
            byte_lanes lanes = load_lanes(at + group * lane_count);
            changing |= lane_bits_at(changing_lanes<kind>(lanes), group);
            blank |= lane_bits_at(lanes == ' ', group);
            opening |= lane_bits_at(lanes == '(', group);
        }
        changes[block] = changing;
        blanks[block] = blank;
        for (; opening != 0; opening &= opening - 1) {
            const char* open = at + __builtin_ctzll(opening);
            mark |= open[1] == 'R' && open[2] == ')';
        }
    }
    changes[block] = blanks[block] = 0;
    return mark;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same scan 32 bytes at a time, for processors with AVX2.
#define KVPRIEST_WIDE_SCAN 1

#define KVPRIEST_AVX2 __attribute__((target("avx2")))
KVPRIEST_AVX2 inline __m256i wide_is(__m256i b, char ch) { return _mm256_cmpeq_epi8(b, _mm256_set1_epi8(ch)); }
// The lanes from `low` to `high` (wrapping), as changing_lanes's between().
KVPRIEST_AVX2 inline __m256i wide_between(__m256i b, unsigned char low, unsigned char high) {
    __m256i from_low = _mm256_sub_epi8(b, _mm256_set1_epi8(static_cast<char>(low)));
    __m256i limit = _mm256_set1_epi8(static_cast<char>(high - low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(from_low, limit), from_low);
}
KVPRIEST_AVX2 inline __m256i wide_or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
// The bits of a mask of 32 lanes, placed as the first or second half of a word.
KVPRIEST_AVX2 inline uint64_t wide_bits(__m256i mask, int half) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(mask))) << (half * 32);
}

// The wide lanes whose byte the escape may change, the same as changing_lanes finds.
template <escape_kind kind>
KVPRIEST_AVX2 inline __m256i wide_changing_lanes(__m256i b) {
    __m256i found = wide_between(b, 127, 31);
    if constexpr (kind == escape_kind::html)
        found = wide_or(wide_or(found, wide_between(b, '&', '\'')), wide_or(wide_between(b, '<', '>'), wide_is(b, '"')));
    if constexpr (kind == escape_kind::json) found = wide_or(found, wide_or(wide_is(b, '"'), wide_is(b, '\\')));
    if constexpr (kind == escape_kind::csv) found = wide_or(found, wide_or(wide_is(b, '"'), wide_is(b, ',')));
    if constexpr (kind == escape_kind::markdown)
        found = wide_or(wide_or(wide_or(wide_between(b, '|', 31), wide_between(b, '[', '`')), wide_between(b, '<', '>')),
                        wide_or(wide_is(b, '#'), wide_or(wide_is(b, '&'), wide_is(b, '*'))));
    return found;
}

template <escape_kind kind>
KVPRIEST_AVX2 bool wide_scan_blocks(const char* bytes, size_t size, uint64_t* changes, uint64_t* blanks) {
    bool mark = false;
    size_t block = 0;
    const __m256i space = _mm256_set1_epi8(' '), open_mark = _mm256_set1_epi8('(');
    for (; block * 64 < size; ++block) {
        const char* at = bytes + block * 64;
        uint64_t changing = 0, blank = 0, opening = 0;
        for (int half = 0; half < 2; ++half) {
            __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + half * 32));
            changing |= wide_bits(wide_changing_lanes<kind>(lanes), half);
            blank |= wide_bits(_mm256_cmpeq_epi8(lanes, space), half);
            opening |= wide_bits(_mm256_cmpeq_epi8(lanes, open_mark), half);
        }
        changes[block] = changing;
        blanks[block] = blank;
        for (; opening != 0; opening &= opening - 1) {
            const char* open = at + __builtin_ctzll(opening);
            mark |= open[1] == 'R' && open[2] == ')';
        }
    }
    changes[block] = blanks[block] = 0;
    return mark;
}

#endif

// The first position in [from, to) whose bit is set; to where none is.
inline size_t first_set(const uint64_t* words, size_t from, size_t to) {
    while (from < to) {
        uint64_t word = words[from / 64] >> (from % 64);
        if (word != 0) {
            size_t at = from + static_cast<size_t>(__builtin_ctzll(word));
            return at < to ? at : to;
        }
        from = (from / 64 + 1) * 64;
    }
    return to;
}

// Copies count bytes sixteen at a time: up to fifteen bytes past each end are read and written.
inline void copy_run(char* to, const char* from, size_t count) {
    for (size_t i = 0; i < count; i += lane_count) memcpy(to + i, from + i, lane_count);
}

// What each byte becomes in one escape: at most eight bytes (the longest, JSON's \u001b or
// HTML's &quot;, has six).
struct escape_text {
    char bytes[scanned_text::longest_escape] = {};
    unsigned char length = 0;
};
struct byte_escapes {
    escape_text text[256];
    bool quotes[256] = {};  // csv: the bytes that make a field quoted
};

// The table of a character-wise escape: for UTF-8 text (bytes of 128 and above kept, as the
// escapes concern ASCII alone), or for code page 437 text (each byte's glyph, escaped).
template <typename Escape> byte_escapes escapes_of(Escape escape, bool from_cp437) {
    byte_escapes table;
    for (int code = 0; code < 256; ++code) {
        unsigned char byte = static_cast<unsigned char>(code);
        char ch = static_cast<char>(byte);
        std::string as_utf8 =
            from_cp437 && (byte < 32 || byte >= 127) ? std::string(cp437_glyph(byte)) : std::string(1, ch);
        std::string escaped;
        if (from_cp437 || byte < 128) {
            for (char piece : as_utf8) escape(piece, escaped);
        } else {
            escaped = as_utf8;
        }
        if (escaped.size() > sizeof table.text[byte].bytes) escaped.resize(sizeof table.text[byte].bytes);
        memcpy(table.text[byte].bytes, escaped.data(), escaped.size());
        table.text[byte].length = static_cast<unsigned char>(escaped.size());
    }
    // A comma or a quote makes a CSV field quoted, and so do a CR and a LF (in code page 437
    // text, bytes 13 and 10 are glyphs).
    for (const char* at = from_cp437 ? ",\"" : ",\"\r\n"; *at; ++at)
        table.quotes[static_cast<unsigned char>(*at)] = true;
    return table;
}

void keep(char ch, std::string& out) { out += ch; }

void html_escape(char ch, std::string& out) {
    switch (ch) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += ch;
    }
}

void json_escape(char ch, std::string& out) {
    unsigned char code = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
        out += '\\';
        out += ch;
    } else if (code < 32) {
        char escape[8];
        snprintf(escape, sizeof escape, "\\u%04x", code);
        out += escape;
    } else {
        out += ch;
    }
}

void csv_escape(char ch, std::string& out) {
    if (ch == '"') out += '"';
    out += ch;
}

const char markdown_marks[] = "\\`*_[]<>#|~&";  // escaped wherever they stand

void markdown_escape(char ch, std::string& out) {
    if (std::string_view(markdown_marks).find(ch) != std::string_view::npos) out += '\\';
    out += ch;
}

// Each table, made once: [from_cp437][kind].
const byte_escapes escape_tables[2][5] = {
    {escapes_of(keep, false), escapes_of(html_escape, false), escapes_of(json_escape, false),
     escapes_of(csv_escape, false), escapes_of(markdown_escape, false)},
    {escapes_of(keep, true), escapes_of(html_escape, true), escapes_of(json_escape, true), escapes_of(csv_escape, true),
     escapes_of(markdown_escape, true)}};

}  // namespace

template <escape_kind kind>
void scanned_text::scan_as(std::string_view bytes, bool from_cp437) {
    size_ = bytes.size();
    kind_ = kind;
    from_cp437_ = from_cp437;
    // Zeros past the text: as far as its last block of 64 reaches, and sixteen bytes further.
    const size_t padding = 64 + lane_count;
    if (bytes_.size() < size_ + padding) bytes_.resize(size_ + padding);
    size_t words = size_ / 64 + 2;  // a word of zeros after the last block's
    if (changes_.size() < words) {
        changes_.resize(words);
        blanks_.resize(words);
    }
    if (size_ > 0) memcpy(bytes_.data(), bytes.data(), size_);
    memset(bytes_.data() + size_, 0, padding);
#ifdef KVPRIEST_WIDE_SCAN
    if (export_scan.wide_lanes) {
        reversible_mark_ = wide_scan_blocks<kind>(data(), size_, changes_.data(), blanks_.data());
        return;
    }
#endif
    reversible_mark_ = scan_blocks<kind>(data(), size_, changes_.data(), blanks_.data());
}

void scanned_text::scan(std::string_view bytes, escape_kind kind, bool from_cp437) {
    switch (kind) {
    case escape_kind::none: scan_as<escape_kind::none>(bytes, from_cp437); break;
    case escape_kind::html: scan_as<escape_kind::html>(bytes, from_cp437); break;
    case escape_kind::json: scan_as<escape_kind::json>(bytes, from_cp437); break;
    case escape_kind::csv: scan_as<escape_kind::csv>(bytes, from_cp437); break;
    case escape_kind::markdown: scan_as<escape_kind::markdown>(bytes, from_cp437); break;
    }
}

char* scanned_text::put(char* at, text_span span) const {
    const byte_escapes& table = escape_tables[from_cp437_ ? 1 : 0][static_cast<int>(kind_)];
    const char* bytes = data();
    for (size_t from = span.begin;;) {
        size_t next = first_set(changes_.data(), from, span.end);
        copy_run(at, bytes + from, next - from);
        at += next - from;
        if (next == span.end) return at;
        const escape_text& escape = table.text[static_cast<unsigned char>(bytes[next])];
        memcpy(at, escape.bytes, sizeof escape.bytes);
        at += escape.length;
        from = next + 1;
    }
}

char* scanned_text::put_json(char* at, text_span span) const {
    *at++ = '"';
    at = put(at, span);
    *at++ = '"';
    return at;
}

char* scanned_text::put_csv(char* at, text_span span) const {
    const byte_escapes& table = escape_tables[from_cp437_ ? 1 : 0][static_cast<int>(escape_kind::csv)];
    size_t next = first_set(changes_.data(), span.begin, span.end);
    if (next == span.end) {
        // Nothing to change: the field as it is.
        copy_run(at, data() + span.begin, span.size());
        return at + span.size();
    }
    bool quoted = false;
    for (; next < span.end && !quoted; next = first_set(changes_.data(), next + 1, span.end))
        quoted = table.quotes[static_cast<unsigned char>(data()[next])];
    if (!quoted) return put(at, span);
    *at++ = '"';
    at = put(at, span);
    *at++ = '"';
    return at;
}

char* scanned_text::put_markdown(char* at, text_span span) const {
    // What would open a block where the text starts: a list item (-, + or digits and . or )), a
    // setext underline (=). Anywhere: emphasis, code, links, raw HTML, entities, headings' closing
    // #, tables' and strike-through's marks, and the backslash itself.
    const char* text = data() + span.begin;
    size_t digits = 0;
    while (digits < span.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (!span.empty() && (text[0] == '-' || text[0] == '+' || text[0] == '=')) {
        *at++ = '\\';
        *at++ = text[0];
        span.begin += 1;
    } else if (digits > 0 && digits < span.size() && (text[digits] == '.' || text[digits] == ')')) {
        memcpy(at, text, digits);
        at += digits;
        *at++ = '\\';
        *at++ = text[digits];
        span.begin += digits + 1;
    }
    return put(at, span);
}

namespace {

// The digits of 0-99 in pairs.
struct digit_pairs {
    char digits[200];
    digit_pairs() {
        for (int i = 0; i < 100; ++i) {
            digits[2 * i] = static_cast<char>('0' + i / 10);
            digits[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
const digit_pairs pairs;

}  // namespace

char* put_long_number(char* at, long number) {
    if (number < 10 || number >= 100000000) return std::to_chars(at, at + longest_number, number).ptr;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight digits in a word, leading zeros and all, the first in its lowest byte: shifted down
    // past the zeros, the word is the number's digits, written as eight bytes (the room holds the
    // longest number).
    unsigned high = static_cast<unsigned>(number / 10000), low = static_cast<unsigned>(number % 10000);
    auto pair = [](unsigned value) {
        uint16_t digits;
        memcpy(&digits, pairs.digits + 2 * value, 2);
        return static_cast<uint64_t>(digits);
    };
    uint64_t word = pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 | pair(low % 100) << 48;
    // The leading zeros are the lowest bytes that are '0': zero bytes once the word is taken
    // from eight '0's (the number has two digits at least, so some byte is no '0').
    size_t zeros = static_cast<size_t>(__builtin_ctzll(word ^ 0x3030303030303030u)) / 8;
    size_t count = 8 - zeros;
    word >>= 8 * zeros;
    memcpy(at, &word, 8);
    return at + count;
#else
    return std::to_chars(at, at + longest_number, number).ptr;
#endif
}

// ---- Entry lines ----------------------------------------------------------------------------

static const size_t name_column = 3;  // column 4: the name field's start
// Runs parallel to major_sphere_letters: sphere_name uses one index for both, so a letter added
// there needs its name at the same place here.
static const char* const sphere_names[] = {"air", "earth", "fire", "water", "cosmos"};

// Strips spaces only and returns a view into the same bytes; a text of nothing but spaces comes
// back empty.
static std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The sphere letters by byte: a bit of its own for each, 0 for any other byte.
struct sphere_letter_table {
    unsigned bit[256] = {};
    sphere_letter_table() {
        for (int i = 0; major_sphere_letters[i]; ++i)
            bit[static_cast<unsigned char>(major_sphere_letters[i])] = 1u << i;
    }
};
static const sphere_letter_table letter_bits;

// The bits of a word from `from` on (below 64).
inline uint64_t bits_from(size_t from) { return ~uint64_t(0) << from; }
// The bits of a word from `from` up to `to` (at most 64).
inline uint64_t bits_between(size_t from, size_t to) {
    return to >= 64 ? bits_from(from) : bits_from(from) & ~bits_from(to);
}

// The first position in [from, to) whose byte is no space; to where none is.
inline size_t first_nonblank(const uint64_t* blanks, size_t from, size_t to) {
    size_t word = from / 64;
    uint64_t others = ~blanks[word] & bits_from(from % 64);
    while (others == 0 && (word + 1) * 64 < to) others = ~blanks[++word];
    size_t at = others ? word * 64 + static_cast<size_t>(__builtin_ctzll(others)) : to;
    return at < to ? at : to;
}

// One past the last position below `to` whose byte is no space; 0 where none is.
inline size_t end_of_nonblank(const uint64_t* blanks, size_t to) {
    size_t word = to / 64;
    uint64_t others = to % 64 ? ~blanks[word] & ~bits_from(to % 64) : 0;
    while (others == 0 && word > 0) others = ~blanks[--word];
    return others ? word * 64 + 64 - static_cast<size_t>(__builtin_clzll(others)) : 0;
}

void export_line::read(std::string_view line, escape_kind kind) {
    switch (kind) {
    case escape_kind::none: read_as<escape_kind::none>(line); break;
    case escape_kind::html: read_as<escape_kind::html>(line); break;
    case escape_kind::json: read_as<escape_kind::json>(line); break;
    case escape_kind::csv: read_as<escape_kind::csv>(line); break;
    case escape_kind::markdown: read_as<escape_kind::markdown>(line); break;
    }
}

template <escape_kind kind>
void export_line::read_as(std::string_view line) {
    bytes.scan_as<kind>(line, true);
    size_t size = line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0);
    text = {0, size};
    reversible = bytes.holds_reversible_mark();
    name = rest = {};
    letter_count = 0;
    if (size <= name_column) return;
    // The name and the sphere field lie in the first 64 bytes, the first word of each bit set.
    const uint64_t* blanks = bytes.blanks();
    const uint64_t others = ~blanks[0];
    // The name begins at its first character from column 4 on (blanks before it are no part of it,
    // in every form) and ends at the first pair of spaces after it, as the Document layout takes
    // it; it never runs into the sphere field of a line that has no such pair before it.
    size_t name_limit = size < sphere_field_start ? size : sphere_field_start;
    uint64_t starts = others & bits_between(name_column, name_limit);
    size_t name_start = starts ? static_cast<size_t>(__builtin_ctzll(starts)) : name_limit;
    uint64_t pairs = blanks[0] & blanks[0] >> 1 & bits_between(name_start, sphere_field_start);
    size_t name_end = pairs ? static_cast<size_t>(__builtin_ctzll(pairs)) : sphere_field_start;
    if (name_end > size) name_end = size;
    // Without the spaces at its end.
    uint64_t kept = others & bits_between(name_start, name_end);
    if (kept) name = {name_start, 64 - static_cast<size_t>(__builtin_clzll(kept))};
    if (size > sphere_field_start) {
        // Each letter once, in the field's order: the first place of each letter, then those
        // places in order.
        byte_lanes field = load_lanes(bytes.data() + sphere_field_start);
        size_t length =
            size - sphere_field_start < sphere_field_length ? size - sphere_field_start : sphere_field_length;
        unsigned in_field = (1u << length) - 1, firsts = 0;
        for (int i = 0; i < sphere_count; ++i) {
            unsigned places = lane_bits(field == static_cast<unsigned char>(major_sphere_letters[i])) & in_field;
            firsts |= places & (0u - places);
        }
        // Five steps whatever the count (the lines' counts are as good as random): the steps past
        // the letters found copy a byte of the field's sixteen to a place past them.
        size_t count = 0;
        for (int i = 0; i < sphere_count; ++i) {
            letters[i] = bytes.data()[sphere_field_start + first_lane(firsts | 1u << (lane_count - 1))];
            count += firsts != 0;
            firsts &= firsts - 1;
        }
        letter_count = count;
    }
    const size_t rest_column = sphere_field_start + sphere_field_length;
    if (size > rest_column) {
        if (size < 64) {
            // The whole line in the first word.
            uint64_t kept_rest = others & bits_between(rest_column, size);
            rest = kept_rest ? text_span{static_cast<size_t>(__builtin_ctzll(kept_rest)),
                                         64 - static_cast<size_t>(__builtin_clzll(kept_rest))}
                             : text_span{size, size};
        } else {
            size_t start = first_nonblank(blanks, rest_column, size);
            rest = start < size ? text_span{start, end_of_nonblank(blanks, size)} : text_span{size, size};
        }
    }
}

entry_fields read_entry_fields(std::string_view line) {
    export_line read;
    read.read(line, escape_kind::none);
    auto view = [&](text_span span) { return line.substr(span.begin, span.size()); };
    entry_fields fields;
    fields.text = view(read.text);
    fields.name = view(read.name);
    fields.spheres = std::string(read.sphere_letters());
    fields.reversible = read.reversible;
    fields.rest = view(read.rest);
    return fields;
}

std::string_view heading_text(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return trimmed(line);
}

// ---- The class's selection ------------------------------------------------------------------

export_selection prepare_export_selection(const std::string& sphere_code) {
    export_selection prepared;
    prepare_selection(sphere_code, prepared.selection);
    for (char ch : sphere_code)
        if (prepared.letters.find(ascii_upper(ch)) == std::string::npos) prepared.letters += ascii_upper(ch);
    return prepared;
}

sphere_access access_of(const export_selection& selection, char letter) {
    // The cast keeps a byte above 127 from becoming a negative index where char is signed. Major
    // is tested first, so it wins when both bits are set.
    unsigned char admits = selection.selection.admits[static_cast<unsigned char>(letter)];
    return admits & admits_major   ? sphere_access::major
           : admits & admits_minor ? sphere_access::minor
                                   : sphere_access::none;
}

size_t admitting_letters(const char* field, size_t length, int level_count, const export_selection& selection,
                         size_t* found) {
    byte_lanes lanes = load_lanes(field);
    unsigned in_field = (1u << length) - 1;
    size_t count = 0;
    for (size_t i = 0; i < selection.letters.size(); ++i) {
        char letter = selection.letters[i];
        if ((lane_bits(lanes == static_cast<unsigned char>(letter)) & in_field) == 0) continue;
        sphere_access access = access_of(selection, letter);
        if (access == sphere_access::major || (access == sphere_access::minor && level_count <= minor_level_cap))
            found[count++] = i;
    }
    return count;
}

std::vector<admitting_sphere> admitting_spheres(std::string_view line, int level_count,
                                                const export_selection& selection) {
    char field[lane_count] = {};
    size_t length = 0;
    if (line.size() > sphere_field_start) {
        length = std::min(line.size() - sphere_field_start, sphere_field_length);
        memcpy(field, line.data() + sphere_field_start, length);
    }
    std::vector<size_t> positions(selection.letters.size());
    positions.resize(admitting_letters(field, length, level_count, selection, positions.data()));
    std::vector<admitting_sphere> found;
    for (size_t position : positions) {
        char letter = selection.letters[position];
        found.push_back({letter, access_of(selection, letter)});
    }
    return found;
}

const char* sphere_name(char letter) {
    for (int i = 0; major_sphere_letters[i]; ++i)
        if (major_sphere_letters[i] == letter) return sphere_names[i];
    // Callers must test for null before making a string of it, as a code may hold characters that
    // are no sphere letters.
    return nullptr;
}

const char* access_name(sphere_access access) {
    switch (access) {
    case sphere_access::major: return "major";
    case sphere_access::minor: return "minor";
    case sphere_access::none: break;
    }
    return "none";
}

// ---- Text into a string ---------------------------------------------------------------------

namespace {

enum class put_as { plain, json, csv, markdown };

// The bytes escaped as `kind` into out, written as `as`.
void append_scanned(std::string_view bytes, escape_kind kind, bool from_cp437, put_as as, std::string& out) {
    scanned_text text;
    text.scan(bytes, kind, from_cp437);
    export_row row;
    char* at = row.room(text.most_written() + 2);
    switch (as) {
    case put_as::plain: at = text.put(at, text.whole()); break;
    case put_as::json: at = text.put_json(at, text.whole()); break;
    case put_as::csv: at = text.put_csv(at, text.whole()); break;
    case put_as::markdown: at = text.put_markdown(at, text.whole()); break;
    }
    row.append_to(out, at);
}

}  // namespace

void append_number(long number, std::string& out) {
    char digits[longest_number];
    out.append(digits, static_cast<size_t>(put_number(digits, number) - digits));
}

void append_cp437_as_utf8(std::string_view bytes, std::string& out) {
    append_scanned(bytes, escape_kind::none, true, put_as::plain, out);
}

std::string cp437_as_utf8(std::string_view bytes) {
    std::string out;
    append_cp437_as_utf8(bytes, out);
    return out;
}

std::string name_as_utf8(const std::string& bytes) {
    // One invalid sequence sends the whole name through code page 437: a lone byte 0x82 becomes
    // "é".
    if (!utf8_is_valid(bytes)) return cp437_as_utf8(bytes);
    std::string out;
    for (char byte : bytes) {
        unsigned char code = static_cast<unsigned char>(byte);
        // Bytes from 128 up belong to multibyte sequences and stay; control codes never occur
        // inside one, so replacing them splits nothing.
        if (code < 32 || code == 127) out += cp437_glyph(code);
        else out += byte;
    }
    return out;
}

void append_html_escaped(std::string_view text, std::string& out) {
    append_scanned(text, escape_kind::html, false, put_as::plain, out);
}
void append_json_string(std::string_view text, std::string& out) {
    append_scanned(text, escape_kind::json, false, put_as::json, out);
}
void append_csv_field(std::string_view text, std::string& out) {
    append_scanned(text, escape_kind::csv, false, put_as::csv, out);
}
void append_markdown_escaped(std::string_view text, std::string& out) {
    append_scanned(text, escape_kind::markdown, false, put_as::markdown, out);
}

void append_cp437_html(std::string_view bytes, std::string& out) {
    append_scanned(bytes, escape_kind::html, true, put_as::plain, out);
}
void append_cp437_json_string(std::string_view bytes, std::string& out) {
    append_scanned(bytes, escape_kind::json, true, put_as::json, out);
}
void append_cp437_csv_field(std::string_view bytes, std::string& out) {
    append_scanned(bytes, escape_kind::csv, true, put_as::csv, out);
}
void append_cp437_markdown(std::string_view bytes, std::string& out) {
    append_scanned(bytes, escape_kind::markdown, true, put_as::markdown, out);
}
