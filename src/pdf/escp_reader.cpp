// SPDX-License-Identifier: MIT
// The printer stream interpreter: what a 9- or 24-pin printer does with the bytes the index sends,
// as a page model handed on page by page. Control bytes move the carriage and the paper, the style commands change the
// text runs, and every other escape sequence is stepped over without effect.
#include "pdf/escp_reader.h"

#include "platform/glyphs.h"

#include <algorithm>

namespace {

constexpr unsigned char nul = 0x00;
constexpr unsigned char backspace = 0x08;
constexpr unsigned char tab = 0x09;
constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char form_feed = 0x0C;
constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char shift_out = 0x0E;
constexpr unsigned char shift_in = 0x0F;
constexpr unsigned char end_of_medium = 0x19;
constexpr unsigned char escape = 0x1B;
constexpr unsigned char first_text_byte = 0x20;
constexpr unsigned char delete_byte = 0x7F;

// The commands that change what the page model records.
constexpr unsigned char esc_reset = '@';
constexpr unsigned char esc_left_margin = 'l';
constexpr unsigned char esc_elite = 'M';
constexpr unsigned char esc_pica = 'P';
constexpr unsigned char esc_double_width = 'W';
constexpr unsigned char esc_double_strike_on = 'G';
constexpr unsigned char esc_double_strike_off = 'H';
constexpr unsigned char esc_italic_on = '4';
constexpr unsigned char esc_italic_off = '5';
constexpr unsigned char esc_bold_on = 'E';
constexpr unsigned char esc_bold_off = 'F';

// Commands whose length depends on their parameters.
constexpr unsigned char esc_page_length = 'C';  // ESC C n in lines, or ESC C 0 n in inches
constexpr unsigned char esc_horizontal_tabs = 'D';
constexpr unsigned char esc_vertical_tabs = 'B';
constexpr unsigned char esc_vertical_channel = 'b';
constexpr unsigned char esc_select_bit_image = '*';
constexpr unsigned char esc_nine_pin_image = '^';
constexpr unsigned char esc_extended = '(';

constexpr int tab_stop_columns = 8;
constexpr std::size_t max_horizontal_tabs = 32;
constexpr std::size_t max_vertical_tabs = 16;
constexpr int bit_image_24_pin_mode = 32;  // ESC * modes from here send 3 bytes a column
constexpr int bit_image_48_pin_mode = 64;  // and from here 6 bytes a column
constexpr std::size_t bytes_per_8_pin_column = 1;
constexpr std::size_t bytes_per_24_pin_column = 3;
constexpr std::size_t bytes_per_48_pin_column = 6;
constexpr std::size_t bytes_per_9_pin_column = 2;

// Parameter bytes after the command byte, for the sequences of fixed length.
int fixed_parameter_count(unsigned char command) {
    switch (command) {
    case '0':
    case '1':
    case '2':
    case '6':
    case '7':
    case '8':
    case '9':
    case '<':
    case '=':
    case '>':
    case '#':
    case 'O':
    case 'T':
    case 'g':
    case shift_out:
    case shift_in: return 0;
    case '!':
    case '-':
    case '3':
    case 'A':
    case 'J':
    case 'j':
    case 'N':
    case 'Q':
    case 'x':
    case 'k':
    case 'p':
    case 'S':
    case 'a':
    case 't':
    case 'R':
    case 'U':
    case 'w':
    case 'r':
    case '+':
    case '/':
    case '%':
    case ' ':
    case 'q':
    case 's':
    case 'm':
    case 'I':
    case 'i':
    case 'h':
    case end_of_medium: return 1;
    case '$':
    case '\\':
    case '?':
    case 'c':
    case 'e':
    case 'f': return 2;
    case 'X':
    case ':': return 3;
    default: return -1;
    }
}

// The bytes at hand: one piece of the stream, or its end. Reading past a piece that is not the
// end marks the view starved, and the sequence being read then waits for the next piece; past the
// end of the stream, missing bytes read as 0.
struct byte_view {
    const char* data;
    std::size_t size;
    bool at_end;
    bool starved = false;
};

std::size_t byte_at(byte_view& bytes, std::size_t at) {
    if (at < bytes.size) return static_cast<unsigned char>(bytes.data[at]);
    bytes.starved = true;
    return 0;
}

// Little-endian count in two bytes, as bit images and extended commands give their lengths.
std::size_t count_at(byte_view& bytes, std::size_t at) { return byte_at(bytes, at) + 256 * byte_at(bytes, at + 1); }

// Bytes of a list of at most `limit` values from `at`, with the NUL that ends it.
std::size_t list_length(byte_view& bytes, std::size_t at, std::size_t limit) {
    std::size_t length = 0;
    while (at + length < bytes.size && length < limit && byte_at(bytes, at + length) != nul) ++length;
    if (at + length >= bytes.size) {
        bytes.starved = true;  // the NUL, or more of the list, may be in the next piece
        return length;
    }
    return byte_at(bytes, at + length) == nul ? length + 1 : length;
}

// Length of the parameters and data of the sequence whose command byte is at `at` - 1; -1 for a
// command this printer does not know. A sequence cut by the end of the stream may count past it.
long parameter_length(byte_view& bytes, std::size_t at, unsigned char command) {
    int fixed = fixed_parameter_count(command);
    if (fixed >= 0) return fixed;
    switch (command) {
    case esc_page_length: return byte_at(bytes, at) == 0 ? 2 : 1;
    case esc_horizontal_tabs: return static_cast<long>(list_length(bytes, at, max_horizontal_tabs));
    case esc_vertical_tabs: return static_cast<long>(list_length(bytes, at, max_vertical_tabs));
    case esc_vertical_channel: return 1 + static_cast<long>(list_length(bytes, at + 1, max_vertical_tabs));
    case 'K':
    case 'L':
    case 'Y':
    case 'Z': return static_cast<long>(2 + count_at(bytes, at) * bytes_per_8_pin_column);
    case esc_select_bit_image: {
        std::size_t mode = byte_at(bytes, at);
        std::size_t per_column = mode >= bit_image_48_pin_mode   ? bytes_per_48_pin_column
                                 : mode >= bit_image_24_pin_mode ? bytes_per_24_pin_column
                                                                 : bytes_per_8_pin_column;
        return static_cast<long>(3 + count_at(bytes, at + 1) * per_column);
    }
    case esc_nine_pin_image: return static_cast<long>(3 + count_at(bytes, at + 1) * bytes_per_9_pin_column);
    case esc_extended: return static_cast<long>(3 + count_at(bytes, at + 1));
    default: return -1;
    }
}

// The reader during one piece: where it is in the bytes and whom it hands finished pages.
struct interpreter {
    escp_reader& reader;
    byte_view bytes;
    const page_handler& done;
    std::size_t pos = 0;
};

int current_advance(const print_state& state) { return character_advance(state.pitch, state.double_width); }

void open_page(escp_reader& reader) {
    if (reader.page_open) return;
    reader.page.runs.clear();
    reader.page_open = true;
    reader.ended_by_overflow = false;
}

void close_page(interpreter& in) {
    escp_reader& reader = in.reader;
    in.done(reader.page);
    reader.page.runs.clear();
    reader.page_handed_on = true;
    reader.page_open = false;
    reader.state.line = 0;
    reader.state.x = reader.state.margin;
}

// Carriage return and line feed together; past the last line the page is done.
void next_line(interpreter& in) {
    escp_reader& reader = in.reader;
    open_page(reader);
    reader.state.x = reader.state.margin;
    if (++reader.state.line >= reader.lines_per_page) {
        close_page(in);
        reader.ended_by_overflow = true;
    }
}

// A form feed right after a page filled itself has nothing left to eject.
void next_page(interpreter& in) {
    escp_reader& reader = in.reader;
    if (!reader.page_open && reader.ended_by_overflow) {
        reader.ended_by_overflow = false;
    } else {
        open_page(reader);
        close_page(in);
    }
    reader.state.x = reader.state.margin;
}

void print_character(interpreter& in, char32_t character) {
    print_state& state = in.reader.state;
    int advance = current_advance(state);
    if (state.x + advance > line_width_units && state.x > state.margin) next_line(in);
    // A margin set at a narrower cell can leave less room than this one: it ends at the line's end.
    if (state.x + advance > line_width_units) state.x = line_width_units - advance;
    open_page(in.reader);
    std::vector<text_run>& runs = in.reader.page.runs;
    bool bold = state.emphasized || state.double_strike;
    bool continues = false;
    if (!runs.empty()) {
        const text_run& last = runs.back();
        continues = last.line == state.line && last.pitch == state.pitch && last.double_width == state.double_width &&
                    last.bold == bold && last.italic == state.italic &&
                    last.x + static_cast<int>(last.text.size()) * advance == state.x;
    }
    if (!continues) {
        runs.emplace_back();
        text_run& run = runs.back();
        run.line = state.line;
        run.x = state.x;
        run.pitch = state.pitch;
        run.double_width = state.double_width;
        run.bold = bold;
        run.italic = state.italic;
    }
    runs.back().text.push_back(character);
    state.x += advance;
}

bool is_text_byte(unsigned char byte) { return byte >= first_text_byte && byte != delete_byte; }

// Text bytes from `text` up to `end`: the first one as any character, then those that follow it on
// the same line straight into its run. The pointer past the last byte printed.
const char* print_text(interpreter& in, const char* text, const char* end) {
    print_character(in, cp437_codepoint(static_cast<unsigned char>(*text++)));
    print_state& state = in.reader.state;
    int advance = current_advance(state);
    std::size_t room = static_cast<std::size_t>((line_width_units - state.x) / advance);
    std::size_t count = std::min(room, static_cast<std::size_t>(end - text));
    if (count == 0) return text;
    std::u32string& run = in.reader.page.runs.back().text;
    std::size_t start = run.size();
    run.resize(start + count);
    for (std::size_t i = 0; i < count; ++i) run[start + i] = cp437_codepoint(static_cast<unsigned char>(text[i]));
    state.x += static_cast<int>(count) * advance;
    return text + count;
}

void backspace_carriage(print_state& state) {
    int advance = current_advance(state);
    if (state.x - advance >= state.margin) state.x -= advance;
}

// Tab stops every 8 columns of the pitch in force, counted from the left margin.
void tab_carriage(print_state& state) {
    int stop = tab_stop_columns * character_advance(state.pitch, false);
    int next = state.margin + ((state.x - state.margin) / stop + 1) * stop;
    if (next < line_width_units) state.x = next;
}

// A carriage standing at the old margin (at the start of a line) moves to the new one.
void move_margin(print_state& state, int margin) {
    if (state.x == state.margin || state.x < margin) state.x = margin;
    state.margin = margin;
}

// ESC l n: n columns of the current pitch; a margin leaving no room for a character is ignored.
void set_left_margin(print_state& state, int columns) {
    int cell = character_advance(state.pitch, false);
    int margin = columns * cell;
    if (margin + cell <= line_width_units) move_margin(state, margin);
}

void reset_printer(print_state& state) {
    state.pitch = pica_pitch;
    state.double_width = false;
    state.emphasized = false;
    state.double_strike = false;
    state.italic = false;
    move_margin(state, 0);
}

void interpret_control(interpreter& in, unsigned char byte) {
    switch (byte) {
    case line_feed: next_line(in); break;
    case carriage_return: in.reader.state.x = in.reader.state.margin; break;
    case form_feed: next_page(in); break;
    case backspace: backspace_carriage(in.reader.state); break;
    case tab: tab_carriage(in.reader.state); break;
    default: break;
    }
}

// Reads the next byte of a sequence; false when the bytes at hand end first.
bool take_byte(interpreter& in, unsigned char& byte) {
    if (in.pos >= in.bytes.size) {
        in.bytes.starved = true;
        return false;
    }
    byte = static_cast<unsigned char>(in.bytes.data[in.pos++]);
    return true;
}

// The sequence after an ESC at in.pos - 1. Nothing changes before all of its parameters are at
// hand: a sequence that starves leaves the printer as it was.
void interpret_escape(interpreter& in) {
    print_state& state = in.reader.state;
    unsigned char command = 0;
    unsigned char parameter = 0;
    if (!take_byte(in, command)) return;
    switch (command) {
    case esc_reset: reset_printer(state); return;
    case esc_elite: state.pitch = elite_pitch; return;
    case esc_pica: state.pitch = pica_pitch; return;
    case esc_double_strike_on: state.double_strike = true; return;
    case esc_double_strike_off: state.double_strike = false; return;
    case esc_italic_on: state.italic = true; return;
    case esc_italic_off: state.italic = false; return;
    case esc_bold_on: state.emphasized = true; return;
    case esc_bold_off: state.emphasized = false; return;
    case esc_left_margin:
        if (take_byte(in, parameter)) set_left_margin(state, parameter);
        return;
    case esc_double_width:
        if (!take_byte(in, parameter)) return;
        if (parameter == 1 || parameter == '1') state.double_width = true;
        if (parameter == 0 || parameter == '0') state.double_width = false;
        return;
    default: break;
    }
    long length = parameter_length(in.bytes, in.pos, command);
    if (length < 0) {
        --in.pos;  // unknown: only the ESC is dropped, the byte after it is read afresh
        return;
    }
    if (in.bytes.starved && !in.bytes.at_end) return;
    std::size_t end = in.pos + static_cast<std::size_t>(length);
    // Image data runs on into the pieces after this one without being held.
    if (end > in.bytes.size) in.reader.skip = end - in.bytes.size;
    in.pos = std::min(in.bytes.size, end);
}

// Interprets the bytes at hand; the number used, short of all of them only where a sequence
// waits for more.
std::size_t interpret(escp_reader& reader, const char* data, std::size_t size, bool at_end, const page_handler& done) {
    interpreter in{reader, {data, size, at_end}, done};
    std::size_t skipped = std::min(reader.skip, size);
    reader.skip -= skipped;
    in.pos = skipped;
    while (in.pos < size) {
        std::size_t start = in.pos;
        unsigned char byte = static_cast<unsigned char>(data[in.pos++]);
        if (byte == escape) {
            interpret_escape(in);
            if (in.bytes.starved && !at_end) return start;
            in.bytes.starved = false;
        } else if (byte < first_text_byte || byte == delete_byte) {
            interpret_control(in, byte);
        } else {
            const char* text_end = data + in.pos;
            while (text_end < data + size && is_text_byte(static_cast<unsigned char>(*text_end))) ++text_end;
            in.pos = static_cast<std::size_t>(print_text(in, data + start, text_end) - data);
        }
    }
    return size;
}

}  // namespace

int character_advance(int pitch, bool double_width) {
    int cell = units_per_inch / pitch;
    return double_width ? 2 * cell : cell;
}

escp_reader escp_reader_start(int lines_per_page) {
    escp_reader reader;
    reader.lines_per_page = std::max(1, lines_per_page);
    return reader;
}

void escp_reader_feed(escp_reader& reader, const char* bytes, std::size_t length, const page_handler& done) {
    if (reader.pending.empty()) {
        std::size_t used = interpret(reader, bytes, length, false, done);
        if (used < length) reader.pending.assign(bytes + used, length - used);
        return;
    }
    std::string joined = std::move(reader.pending);
    joined.append(bytes, length);
    std::size_t used = interpret(reader, joined.data(), joined.size(), false, done);
    reader.pending.assign(joined, used, std::string::npos);
}

void escp_reader_finish(escp_reader& reader, const page_handler& done) {
    std::string rest = std::move(reader.pending);
    reader.pending.clear();
    interpret(reader, rest.data(), rest.size(), true, done);
    // Line feeds after the last page was ejected moved paper that never got printed on.
    bool last_is_blank_paper = reader.page_handed_on && reader.page.runs.empty();
    if ((reader.page_open && !last_is_blank_paper) || !reader.page_handed_on) {
        done(reader.page);
        reader.page_handed_on = true;
    }
    reader.page.runs.clear();
    reader.page_open = false;
}

printed_document read_printer_stream(const std::string& bytes, int lines_per_page) {
    printed_document document;
    escp_reader reader = escp_reader_start(lines_per_page);
    page_handler keep = [&document](const printed_page& page) { document.pages.push_back(page); };
    escp_reader_feed(reader, bytes.data(), bytes.size(), keep);
    escp_reader_finish(reader, keep);
    return document;
}
