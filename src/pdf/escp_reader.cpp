// The printer stream interpreter: what a 9- or 24-pin printer does with the bytes the index sends,
// as a page model. Control bytes move the carriage and the paper, the style commands change the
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

std::size_t byte_at(const std::string& bytes, std::size_t at) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

// Little-endian count in two bytes, as bit images and extended commands give their lengths.
std::size_t count_at(const std::string& bytes, std::size_t at) {
    return byte_at(bytes, at) + 256 * byte_at(bytes, at + 1);
}

// Bytes of a list of at most `limit` values from `at`, with the NUL that ends it.
std::size_t list_length(const std::string& bytes, std::size_t at, std::size_t limit) {
    std::size_t length = 0;
    while (at + length < bytes.size() && length < limit && byte_at(bytes, at + length) != nul) ++length;
    return at + length < bytes.size() && byte_at(bytes, at + length) == nul ? length + 1 : length;
}

// Length of the parameters and data of the sequence whose command byte is at `at` - 1; -1 for a
// command this printer does not know. A sequence cut by the end of the stream may count past it.
long parameter_length(const std::string& bytes, std::size_t at, unsigned char command) {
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

struct print_state {
    int pitch = pica_pitch;
    bool double_width = false;
    bool emphasized = false;
    bool double_strike = false;
    bool italic = false;
    int margin = 0;  // units from column 0
    int x = 0;
    int line = 0;
};

struct interpreter {
    const std::string& bytes;
    std::size_t pos = 0;
    int lines_per_page = 1;
    printed_document document;
    print_state state;
    bool page_open = false;          // the last page in `document` still takes text
    bool ended_by_overflow = false;  // the last page closed itself at its last line
};

int current_advance(const print_state& state) { return character_advance(state.pitch, state.double_width); }

void open_page(interpreter& in) {
    if (in.page_open) return;
    in.document.pages.emplace_back();
    in.page_open = true;
    in.ended_by_overflow = false;
}

void close_page(interpreter& in) {
    in.page_open = false;
    in.state.line = 0;
    in.state.x = in.state.margin;
}

// Carriage return and line feed together; past the last line the page is done.
void next_line(interpreter& in) {
    open_page(in);
    in.state.x = in.state.margin;
    if (++in.state.line >= in.lines_per_page) {
        close_page(in);
        in.ended_by_overflow = true;
    }
}

// A form feed right after a page filled itself has nothing left to eject.
void next_page(interpreter& in) {
    if (!in.page_open && in.ended_by_overflow) {
        in.ended_by_overflow = false;
    } else {
        open_page(in);
        close_page(in);
    }
    in.state.x = in.state.margin;
}

void print_character(interpreter& in, char32_t character) {
    print_state& state = in.state;
    int advance = current_advance(state);
    if (state.x + advance > line_width_units && state.x > state.margin) next_line(in);
    open_page(in);
    std::vector<text_run>& runs = in.document.pages.back().runs;
    bool bold = state.emphasized || state.double_strike;
    bool continues = false;
    if (!runs.empty()) {
        const text_run& last = runs.back();
        continues = last.line == state.line && last.pitch == state.pitch && last.double_width == state.double_width &&
                    last.bold == bold && last.italic == state.italic &&
                    last.x + static_cast<int>(last.text.size()) * advance == state.x;
    }
    if (!continues) {
        text_run run;
        run.line = state.line;
        run.x = state.x;
        run.pitch = state.pitch;
        run.double_width = state.double_width;
        run.bold = bold;
        run.italic = state.italic;
        runs.push_back(run);
    }
    runs.back().text.push_back(character);
    state.x += advance;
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
    case carriage_return: in.state.x = in.state.margin; break;
    case form_feed: next_page(in); break;
    case backspace: backspace_carriage(in.state); break;
    case tab: tab_carriage(in.state); break;
    default: break;
    }
}

// Reads the one parameter byte of a style command; false when the stream ends first.
bool take_parameter(interpreter& in, unsigned char& parameter) {
    if (in.pos >= in.bytes.size()) return false;
    parameter = static_cast<unsigned char>(in.bytes[in.pos++]);
    return true;
}

// The sequence after an ESC at in.pos - 1.
void interpret_escape(interpreter& in) {
    if (in.pos >= in.bytes.size()) return;
    unsigned char command = static_cast<unsigned char>(in.bytes[in.pos++]);
    print_state& state = in.state;
    unsigned char parameter = 0;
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
        if (take_parameter(in, parameter)) set_left_margin(state, parameter);
        return;
    case esc_double_width:
        if (!take_parameter(in, parameter)) return;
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
    in.pos = std::min(in.bytes.size(), in.pos + static_cast<std::size_t>(length));
}

}  // namespace

int character_advance(int pitch, bool double_width) {
    int cell = units_per_inch / pitch;
    return double_width ? 2 * cell : cell;
}

printed_document read_printer_stream(const std::string& bytes, int lines_per_page) {
    interpreter in{bytes, 0, std::max(1, lines_per_page), {}, {}, false, false};
    while (in.pos < bytes.size()) {
        unsigned char byte = static_cast<unsigned char>(bytes[in.pos++]);
        if (byte == escape) {
            interpret_escape(in);
        } else if (byte < first_text_byte || byte == delete_byte) {
            interpret_control(in, byte);
        } else {
            print_character(in, cp437_codepoint(byte));
        }
    }
    std::vector<printed_page>& pages = in.document.pages;
    // Line feeds after the last page was ejected moved paper that never got printed on.
    if (in.page_open && pages.size() > 1 && pages.back().runs.empty()) pages.pop_back();
    if (pages.empty()) pages.emplace_back();
    return in.document;
}
