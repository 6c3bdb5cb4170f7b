// SPDX-License-Identifier: MIT
// The printer stream interpreter, stream by stream: carriage and paper movement, pitches and
// margins, styles, wrapping and full pages, code page 437 text, and sequences it must step over.
#include "pdf/escp_reader.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

// Streams are spelled with this and three-digit octal escapes, which never swallow the next letter.
#define ESC "\033"

namespace {

// Three bytes are enough, as every character of code page 437 lies below U+10000.
std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // For example, é is U+00E9: the upper bits give C3, the lower six give A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // For example, ═ is U+2550 and becomes E2 95 90.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The model in one line: runs as LINE@X, the style where it is not plain 10 cpi, and the text;
// ", " between runs, " / " between pages, "-" for a blank page.
std::string describe(const printed_document& document) {
    // A document without pages gives an empty string, which differs from the "-" of one blank
    // page, so a lost page shows up in the comparison.
    std::string out;
    for (std::size_t p = 0; p < document.pages.size(); ++p) {
        if (p > 0) out += " / ";
        const std::vector<text_run>& runs = document.pages[p].runs;
        if (runs.empty()) out += "-";
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const text_run& run = runs[r];
            if (r > 0) out += ", ";
            // The position is counted in units of 1/120 inch: a 10 cpi character is 12 wide, a 12
            // cpi one 10, and double width doubles either. A "C" after two plain characters
            // therefore stands at 24.
            out += std::to_string(run.line) + "@" + std::to_string(run.x);
            // The style marks come in a fixed order, pitch, W, B, I, and the expected strings must
            // keep to it.
            if (run.pitch != pica_pitch) out += " " + std::to_string(run.pitch);
            if (run.double_width) out += " W";
            if (run.bold) out += " B";
            if (run.italic) out += " I";
            out += " \"" + utf8(run.text) + "\"";
        }
    }
    return out;
}

// One stream and the page model it must give. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores and must be unique in its group. The page length
// matters only to cases that fill a page; those give a small one so that the stream stays short.
struct stream_case {
    const char* name;
    std::string stream;
    std::string expected;
    int lines_per_page = 64;
};

// GoogleTest prints the parameter of a failed test through this; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const stream_case& c) { return out << c.name; }

// Both TEST_P bodies below run for every case of every group, so a new row is checked whole and in
// pieces without further work.
class stream_test : public testing::TestWithParam<stream_case> {};

TEST_P(stream_test, gives_the_page_model) {
    const stream_case& c = GetParam();
    EXPECT_EQ(describe(read_printer_stream(c.stream, c.lines_per_page)), c.expected);
}

// The stream in pieces of `piece` bytes, as a pipe may hand it over.
printed_document read_in_pieces(const std::string& stream, int lines_per_page, std::size_t piece) {
    // Does the work of read_printer_stream by hand: start, feed as often as needed, finish. The
    // order matters, as finish hands on the page that is still open.
    printed_document document;
    // The page comes by reference and is copied into the document, because the reader goes on to
    // fill its next page.
    page_handler keep = [&document](const printed_page& page) { document.pages.push_back(page); };
    escp_reader reader = escp_reader_start(lines_per_page);
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        // The last piece may be shorter: 7 bytes in pieces of 3 go as 3, 3 and 1. An empty stream
        // is not fed at all, and finish alone must then give the blank page.
        escp_reader_feed(reader, stream.data() + at, std::min(piece, stream.size() - at), keep);
    }
    escp_reader_finish(reader, keep);
    return document;
}

// Every sequence cut at every byte reads as the stream read whole.
TEST_P(stream_test, gives_the_same_model_in_pieces) {
    const stream_case& c = GetParam();
    // Pieces of one byte cut at every place. The larger sizes also make a piece end one sequence
    // and begin another, so kept bytes and new ones have to be joined correctly.
    for (std::size_t piece : {1, 2, 3, 5}) {
        EXPECT_EQ(describe(read_in_pieces(c.stream, c.lines_per_page, piece)), c.expected) << "pieces of " << piece;
    }
}

// Without this GoogleTest would number the cases, and a failure would not say which stream it was.
std::string case_name(const testing::TestParamInfo<stream_case>& info) { return info.param.name; }

std::string line_of(std::size_t count, char c) { return std::string(count, c); }

// Tab positions 1, 2, 3 ... as the bytes of a tab list, without its closing NUL.
std::string tab_stops(int count) {
    // Counting starts at 1 because a zero byte closes the list and would end it early.
    std::string stops;
    for (int column = 1; column <= count; ++column) stops += static_cast<char>(column);
    return stops;
}

// A tab goes to the next multiple of eight columns, counted from the margin at the current pitch.
// With 12 cpi and a margin of two columns, "A" stands at 20 and the stop is 20 + 8 * 10 = 100.
// After 75 plain characters the next stop would be column 80, the line's end, so the carriage
// stays and "B" joins the run. Strings with a NUL inside need the s suffix, since a plain literal
// would be cut there.
INSTANTIATE_TEST_SUITE_P(
    carriage_and_paper, stream_test,
    testing::Values(stream_case{"empty_stream_is_one_blank_page", "", "-"}, stream_case{"text", "AB", "0@0 \"AB\""},
                    stream_case{"line_feed_returns_the_carriage", "AB\nC", "0@0 \"AB\", 1@0 \"C\""},
                    stream_case{"carriage_return_prints_over_the_line", "ABC\rX", "0@0 \"ABC\", 0@0 \"X\""},
                    stream_case{"carriage_return_then_line_feed_is_one_line", "A\r\nB", "0@0 \"A\", 1@0 \"B\""},
                    stream_case{"blank_lines", "A\n\n\nB", "0@0 \"A\", 3@0 \"B\""},
                    stream_case{"form_feed_starts_at_the_top", "A\nB\fC", "0@0 \"A\", 1@0 \"B\" / 0@0 \"C\""},
                    stream_case{"form_feed_mid_line_goes_to_column_zero", "AB\fC", "0@0 \"AB\" / 0@0 \"C\""},
                    stream_case{"two_form_feeds_leave_a_blank_page", "A\f\fB", "0@0 \"A\" / - / 0@0 \"B\""},
                    stream_case{"a_form_feed_alone_is_one_blank_page", "\f", "-"},
                    stream_case{"closing_form_feed_adds_no_page", "A\n\f", "0@0 \"A\""},
                    stream_case{"line_feeds_after_the_last_page_add_no_page", "A\f\n\n", "0@0 \"A\""},
                    stream_case{"backspace_steps_back_one_character", "AB\bC", "0@0 \"AB\", 0@12 \"C\""},
                    stream_case{"backspace_at_the_margin_does_nothing", "\bA", "0@0 \"A\""},
                    stream_case{"backspace_in_double_width_steps_a_double_cell", ESC "W1AB\bC",
                                "0@0 W \"AB\", 0@24 W \"C\""},
                    stream_case{"tab_goes_to_column_eight", "A\tB", "0@0 \"A\", 0@96 \"B\""},
                    stream_case{"tab_on_a_stop_goes_to_the_next", "ABCDEFGH\tI", "0@0 \"ABCDEFGH\", 0@192 \"I\""},
                    stream_case{"tab_counts_elite_columns_from_the_margin", ESC "M" ESC "l\002A\tB",
                                "0@20 12 \"A\", 0@100 12 \"B\""},
                    stream_case{"tab_past_the_line_end_does_nothing", line_of(75, 'a') + "\tB",
                                "0@0 \"" + line_of(75, 'a') + "B\""},
                    stream_case{"other_control_bytes_print_nothing", "A\000\001\007\013\016\017\021\022\024\030\177B"s,
                                "0@0 \"AB\""}),
    case_name);

// The margin is turned into units at the pitch in force when it is set, and a later pitch does not
// move it: 8 columns at 10 cpi stay at 96. The highest column taken is 79 (octal 117), at 948; 80
// would be 960, the end of the line, and is ignored. A margin set in mid-line moves the carriage
// right, from 24 to 60. Reset brings the carriage back to zero but keeps the line, hence 1@0.
INSTANTIATE_TEST_SUITE_P(
    pitch_and_margin, stream_test,
    testing::Values(stream_case{"elite_and_back_to_pica", ESC "MAB" ESC "PC", "0@0 12 \"AB\", 0@20 \"C\""},
                    stream_case{"margin_in_pica_columns", ESC "l\005A\nB", "0@60 \"A\", 1@60 \"B\""},
                    stream_case{"margin_in_elite_columns", ESC "M" ESC "l\005A\nB", "0@50 12 \"A\", 1@50 12 \"B\""},
                    stream_case{"margin_keeps_the_pitch_it_was_set_at", ESC "l\010" ESC "MA", "0@96 12 \"A\""},
                    stream_case{"carriage_return_goes_to_the_margin", ESC "l\002AB\rC", "0@24 \"AB\", 0@24 \"C\""},
                    stream_case{"form_feed_goes_to_the_margin", ESC "l\002A\fB", "0@24 \"A\" / 0@24 \"B\""},
                    stream_case{"margin_set_mid_line_moves_text_right", "AB" ESC "l\005C", "0@0 \"AB\", 0@60 \"C\""},
                    stream_case{"last_column_margin_is_taken", ESC "l\117A", "0@948 \"A\""},
                    stream_case{"margin_past_the_line_is_ignored", ESC "l\120A", "0@0 \"A\""},
                    stream_case{"reset_clears_margin_pitch_and_styles",
                                ESC "l\002" ESC "M" ESC "E" ESC "G" ESC "4" ESC "W1A\n" ESC "@B",
                                "0@24 12 W B I \"A\", 1@0 \"B\""}),
    case_name);

// Bold is the sum of two switches, E/F and G/H, and ends only when both are off. After E and G,
// "A" is bold; F leaves "B" bold through G, so both form one run; H then makes "C" plain at 24.
// Double width takes 0 and 1 either as digits or as bytes, and any other argument leaves it as it
// was.
INSTANTIATE_TEST_SUITE_P(
    styles, stream_test,
    testing::Values(stream_case{"double_width_with_digits", ESC "W1AB" ESC "W0C", "0@0 W \"AB\", 0@48 \"C\""},
                    stream_case{"double_width_with_bytes", ESC "W\001A" ESC "W\000B"s, "0@0 W \"A\", 0@24 \"B\""},
                    stream_case{"double_width_other_argument_changes_nothing", ESC "W1A" ESC "W7B", "0@0 W \"AB\""},
                    stream_case{"double_width_at_elite", ESC "M" ESC "W1A" ESC "W0B", "0@0 12 W \"A\", 0@20 12 \"B\""},
                    stream_case{"bold_on_and_off", ESC "EA" ESC "FB", "0@0 B \"A\", 0@12 \"B\""},
                    stream_case{"double_strike_shows_bold", ESC "GA" ESC "HB", "0@0 B \"A\", 0@12 \"B\""},
                    stream_case{"bold_stays_while_double_strike_is_on", ESC "E" ESC "GA" ESC "FB" ESC "HC",
                                "0@0 B \"AB\", 0@24 \"C\""},
                    stream_case{"italic_on_and_off", ESC "4A" ESC "5B", "0@0 I \"A\", 0@12 \"B\""},
                    stream_case{"bold_italic", ESC "G" ESC "4A" ESC "HB", "0@0 B I \"A\", 0@12 I \"B\""},
                    stream_case{"styles_last_across_lines_and_pages", ESC "E" ESC "4A\fB",
                                "0@0 B I \"A\" / 0@0 B I \"B\""}),
    case_name);

// A line is 960 units: 80 * 12, 96 * 10 or 40 * 24. It wraps when the next character no longer
// fits, not when the line becomes full. A line feed past the last line hands the page on, and a
// form feed right after it belongs to the same turn; only a second one leaves a blank page. In the
// last case a 20-unit character at margin 948 would end at 968, so it is set back to 940.
INSTANTIATE_TEST_SUITE_P(
    full_lines_and_pages, stream_test,
    testing::Values(stream_case{"eighty_pica_characters_fill_a_line", line_of(80, 'a') + "X",
                                "0@0 \"" + line_of(80, 'a') + "\", 1@0 \"X\""},
                    stream_case{"ninety_six_elite_characters_fill_a_line", ESC "M" + line_of(96, 'a') + "X",
                                "0@0 12 \"" + line_of(96, 'a') + "\", 1@0 12 \"X\""},
                    stream_case{"forty_double_width_characters_fill_a_line", ESC "W1" + line_of(40, 'a') + "X",
                                "0@0 W \"" + line_of(40, 'a') + "\", 1@0 W \"X\""},
                    stream_case{"wrapping_returns_to_the_margin", ESC "l\012" + line_of(70, 'a') + "XY",
                                "0@120 \"" + line_of(70, 'a') + "\", 1@120 \"XY\""},
                    stream_case{"a_full_page_goes_on_the_next", "A\nB\nC\nD",
                                "0@0 \"A\", 1@0 \"B\", 2@0 \"C\" / 0@0 \"D\"", 3},
                    stream_case{"form_feed_after_a_full_page_adds_no_blank_page", "A\nB\nC\n\fD",
                                "0@0 \"A\", 1@0 \"B\", 2@0 \"C\" / 0@0 \"D\"", 3},
                    stream_case{"a_second_form_feed_after_a_full_page_does", "A\nB\n\f\fD",
                                "0@0 \"A\", 1@0 \"B\" / - / 0@0 \"D\"", 2},
                    stream_case{"wrapping_on_the_last_line_turns_the_page", line_of(81, 'a'),
                                "0@0 \"" + line_of(80, 'a') + "\" / 0@0 \"a\"", 1},
                    stream_case{"a_character_wider_than_the_room_at_the_margin_ends_at_the_line_end",
                                ESC "l\117" ESC "M" ESC "W1AB", "0@940 12 W \"A\", 1@940 12 W \"B\""}),
    case_name);

// Bytes from 128 up come out as the Unicode characters of code page 437. The last one, octal 377,
// is the no-break space; it takes its cell and stays in the run, unlike the control bytes, which
// leave nothing.
INSTANTIATE_TEST_SUITE_P(
    code_page_437, stream_test,
    testing::Values(stream_case{"bytes_above_127", "\200\202\311\315\273\333\341\370", u8"0@0 \"Çé╔═╗█ß°\""},
                    stream_case{"ascii_is_itself", "~ }{|", "0@0 \"~ }{|\""},
                    stream_case{"no_break_space_byte_is_a_character", "A\377B", u8"0@0 \"A\u00A0B\""}),
    case_name);

// Each sequence is followed by "AB": a length one short prints a parameter, one long eats the A.
INSTANTIATE_TEST_SUITE_P(
    skipped_sequences, stream_test,
    testing::Values(stream_case{"master_select", ESC "!\001AB", "0@0 \"AB\""},
                    stream_case{"underline", ESC "-1AB", "0@0 \"AB\""},
                    stream_case{"line_spacings_without_parameter", ESC "0" ESC "1" ESC "2AB", "0@0 \"AB\""},
                    stream_case{"line_spacings_with_parameter", ESC "3\030" ESC "A\014" ESC "+\060AB", "0@0 \"AB\""},
                    stream_case{"paper_movements", ESC "J\030" ESC "j\030AB", "0@0 \"AB\""},
                    stream_case{"page_length_in_lines", ESC "C\102AB", "0@0 \"AB\""},
                    stream_case{"page_length_in_inches", ESC "C\000\013AB"s, "0@0 \"AB\""},
                    stream_case{"perforation_skip", ESC "N\006" ESC "OAB", "0@0 \"AB\""},
                    stream_case{"right_margin", ESC "Q\120AB", "0@0 \"AB\""},
                    stream_case{"quality_and_typeface", ESC "x1" ESC "k\001" ESC "p1" ESC "a\001AB", "0@0 \"AB\""},
                    stream_case{"scripts", ESC "S0" ESC "TAB", "0@0 \"AB\""},
                    stream_case{"absolute_and_relative_position", ESC "$\010\000" ESC "\\\010\000AB"s, "0@0 \"AB\""},
                    stream_case{"character_tables", ESC "t\001" ESC "R\003AB", "0@0 \"AB\""},
                    stream_case{"unidirectional_and_double_height", ESC "U1" ESC "w1AB", "0@0 \"AB\""},
                    stream_case{"fifteen_cpi_and_paper_sensor", ESC "g" ESC "8" ESC "9AB", "0@0 \"AB\""},
                    stream_case{"shift_in_and_out_after_escape", ESC "\016" ESC "\017AB", "0@0 \"AB\""},
                    stream_case{"horizontal_tab_list", ESC "D\010\020\030\000AB"s, "0@0 \"AB\""},
                    stream_case{"horizontal_tab_list_at_its_longest", ESC "D"s + tab_stops(32) + "\000AB"s,
                                "0@0 \"AB\""},
                    stream_case{"vertical_tab_list", ESC "B\005\012\000AB"s, "0@0 \"AB\""},
                    stream_case{"bit_images_hold_any_bytes", ESC "K\003\000\n\f\033AB"s, "0@0 \"AB\""},
                    stream_case{"bit_images_of_every_density", ESC "L\001\000x" ESC "Y\001\000x" ESC "Z\002\000xyAB"s,
                                "0@0 \"AB\""},
                    stream_case{"bit_image_count_over_256", ESC "K\001\001"s + line_of(257, '\n') + "AB", "0@0 \"AB\""},
                    stream_case{"eight_pin_select_bit_image", ESC "*\000\002\000\n\nAB"s, "0@0 \"AB\""},
                    stream_case{"twenty_four_pin_select_bit_image", ESC "*\047\002\000\n\n\n\n\n\nAB"s, "0@0 \"AB\""},
                    stream_case{"forty_eight_pin_select_bit_image", ESC "*\110\001\000\n\n\n\n\n\nAB"s, "0@0 \"AB\""},
                    stream_case{"extended_command", ESC "(U\001\000\012AB"s, "0@0 \"AB\""}),
    case_name);

// After an unknown escape the following byte is read as if the escape had not been there, so "~"
// prints, a line feed moves the paper and a second ESC starts a new sequence. When the stream ends
// inside a known sequence, the bytes that came are dropped and not printed: the bit image asks for
// 65535 columns, gets "xyz" and leaves only "AB".
INSTANTIATE_TEST_SUITE_P(unknown_and_cut, stream_test,
                         testing::Values(stream_case{"unknown_escape_drops_only_the_escape", ESC "~AB", "0@0 \"~AB\""},
                                         stream_case{"escape_before_escape", ESC ESC "EA", "0@0 B \"A\""},
                                         stream_case{"escape_before_line_feed", ESC "\nA", "1@0 \"A\""},
                                         stream_case{"cut_after_escape", "AB" ESC, "0@0 \"AB\""},
                                         stream_case{"cut_before_the_margin", "AB" ESC "l", "0@0 \"AB\""},
                                         stream_case{"cut_before_double_width", "AB" ESC "W", "0@0 \"AB\""},
                                         stream_case{"cut_in_a_bit_image", "AB" ESC "K\377\377xyz", "0@0 \"AB\""},
                                         stream_case{"cut_in_a_bit_image_count", "AB" ESC "*\047\005", "0@0 \"AB\""},
                                         stream_case{"cut_in_a_tab_list", "AB" ESC "D\010", "0@0 \"AB\""},
                                         stream_case{"cut_in_an_extended_command", "AB" ESC "(U\001", "0@0 \"AB\""},
                                         stream_case{"cut_alone", ESC, "-"}),
                         case_name);

// A page is handed on when it is done, not at the end of the stream, and is not kept.
TEST(stream_reader_test, hands_on_each_page_when_it_is_done) {
    std::vector<std::string> pages;
    page_handler keep = [&pages](const printed_page& page) {
        // The single page is wrapped in a document so that describe can turn it into text at once;
        // nothing refers to the reader's page afterwards.
        printed_document one{{page}};
        pages.push_back(describe(one));
    };
    // Two lines a page, so that one line feed stays on the page and the next one turns it.
    escp_reader reader = escp_reader_start(2);
    // The form feed must hand on "A" within this call, while "B" stays in the reader because its
    // page is still open.
    escp_reader_feed(reader, "A\fB", 3, keep);
    EXPECT_EQ(pages, std::vector<std::string>{"0@0 \"A\""});
    escp_reader_feed(reader, "\nC\nD", 4, keep);  // the second line fills the page
    EXPECT_EQ(pages, (std::vector<std::string>{"0@0 \"A\"", "0@0 \"B\", 1@0 \"C\""}));
    // Only "D" is left in the reader; the runs of the two pages handed on are gone from it.
    EXPECT_TRUE(reader.page.runs.size() == 1);
    // The open page comes out only now, so a caller that leaves out this call loses the last page.
    escp_reader_finish(reader, keep);
    EXPECT_EQ(pages, (std::vector<std::string>{"0@0 \"A\"", "0@0 \"B\", 1@0 \"C\"", "0@0 \"D\""}));
}

// Image data longer than any piece is stepped over as it comes, without being held.
TEST(stream_reader_test, steps_over_image_data_across_pieces) {
    printed_document document;
    page_handler keep = [&document](const printed_page& page) { document.pages.push_back(page); };
    escp_reader reader = escp_reader_start(64);
    // The piece ends after the mode byte. The reader cannot know the length of the image yet, so
    // it has to keep the three bytes of the sequence, while "A" is already printed.
    escp_reader_feed(reader, "A" ESC "*\047", 4, keep);
    EXPECT_EQ(reader.pending, ESC "*\047");  // the column count is still to come
    // The count comes low byte first: 255 + 255 * 256 = 65535 columns. With it the sequence is
    // complete, so nothing is pending and the reader only has to count the data down.
    escp_reader_feed(reader, "\377\377", 2, keep);
    EXPECT_EQ(reader.pending, "");
    // The data is line feeds on purpose: a single one taken for text would move "B" off the line
    // of "A".
    const std::string data(4096, '\n');
    // Mode 39 (octal 47) has 24 pins, three bytes a column, which makes 196605 bytes.
    std::size_t image_bytes = 65535 * 3;
    for (std::size_t sent = 0; sent < image_bytes; sent += data.size()) {
        // This takes 48 feeds, the last of 4093 bytes, so the image ends exactly at the end of a
        // piece. One byte more would be taken for text.
        escp_reader_feed(reader, data.data(), std::min(data.size(), image_bytes - sent), keep);
        EXPECT_EQ(reader.pending, "");
    }
    // The first byte after the image must print again, directly behind "A" and in the same run,
    // since an image does not move the carriage here.
    escp_reader_feed(reader, "B", 1, keep);
    escp_reader_finish(reader, keep);
    EXPECT_EQ(describe(document), "0@0 \"AB\"");
}

TEST(stream_test, garbage_of_every_byte_keeps_runs_on_the_page) {
    std::string garbage;
    for (int round = 0; round < 64; ++round) {
        // As 37 is odd, byte * 37 passes through all 256 values once in each round; the round's
        // own offset makes each round start at another value. The bytes are the same on every run,
        // so a failure can be repeated.
        for (int byte = 0; byte < 256; ++byte) garbage += static_cast<char>((byte * 37 + round * 11) & 0xFF);
    }
    const int lines = 64;
    printed_document document = read_printer_stream(garbage, lines);
    // The loops below would pass without checking anything if there were no pages, so the test
    // stops here in that case.
    ASSERT_FALSE(document.pages.empty());
    for (const printed_page& page : document.pages) {
        for (const text_run& run : page.runs) {
            EXPECT_GE(run.line, 0);
            EXPECT_LT(run.line, lines);
            EXPECT_GE(run.x, 0);
            // The text holds one element per character, so its size times the advance is the run's
            // width. The end may be equal to the line width, as a full line of 80 * 12 = 960
            // reaches it exactly.
            EXPECT_LE(run.x + static_cast<int>(run.text.size()) * character_advance(run.pitch, run.double_width),
                      line_width_units);
        }
    }
}

}  // namespace
