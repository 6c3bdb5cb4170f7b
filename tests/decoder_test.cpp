// SPDX-License-Identifier: MIT
// The input decoder against the byte sequences terminals send.
#include "harness.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds byte sequences to the input decoder under a made-up clock and compares the keys, mouse
// events and pastes that come out. The table cases run through decode(), which replays the timed
// chunks and writes the result as one line of text, with key_name() spelling the keys. The single
// tests after the table call the decoder directly, because they look at what that text does not
// show: its deadline, its pending bytes and the dropping of keys. No test sleeps; time is just the
// number passed in.
struct decoder_case {
    const char* name;
    std::vector<std::pair<long, std::string>> chunks;  // arrival time and bytes
    long end;                                          // clock for the last timeout check
    const char* expected;                              // keys as key_name writes them, m:B@C,R mouse, p:TEXT paste
};

// The names the cases read keys by: each constant spelt as it is written.
// clang-format off
#define NAMED(code) {code, #code}
// clang-format on
const std::map<int, std::string> key_names = {
    NAMED(key_ctrl_c), NAMED(key_backspace), NAMED(key_tab),           NAMED(key_enter),
    NAMED(key_esc),    NAMED(key_space),     NAMED(cp437_light_shade),
};
// Kept apart from key_names and keyed by the bare scan code, without extended_key_base, because a
// scan code and an ordinary key may share a number.
const std::map<int, std::string> scan_names = {
    NAMED(scan_ctrl_at), NAMED(scan_shift_tab), NAMED(scan_alt_e),  NAMED(scan_alt_t),  NAMED(scan_alt_i),
    NAMED(scan_alt_o),   NAMED(scan_alt_p),     NAMED(scan_alt_f),  NAMED(scan_alt_x),  NAMED(scan_alt_m),
    NAMED(scan_f1),      NAMED(scan_f2),        NAMED(scan_f3),     NAMED(scan_f4),     NAMED(scan_f5),
    NAMED(scan_f6),      NAMED(scan_f10),       NAMED(scan_f11),    NAMED(scan_f12),    NAMED(scan_home),
    NAMED(scan_up),      NAMED(scan_page_up),   NAMED(scan_left),   NAMED(scan_right),  NAMED(scan_end),
    NAMED(scan_down),    NAMED(scan_page_down), NAMED(scan_insert), NAMED(scan_delete),
};
#undef NAMED

// A decoded key as the cases write it: by its name, a printable ASCII character in quotes, else
// k:N (an ordinary key) or x:N (an extended key's scan code).
std::string key_name(int key) {
    bool extended = key >= extended_key_base;
    const std::map<int, std::string>& names = extended ? scan_names : key_names;
    // Taking the base off gives the number scan_names is keyed by; an ordinary key is looked up as
    // it is.
    int code = extended ? key - extended_key_base : key;
    auto named = names.find(code);
    if (named != names.end()) return named->second;
    // Space is left out here because key_names already spells it, and 127 because it is not
    // printable. A code page character such as 130 falls through and is written k:130.
    if (key > ' ' && key < 127) return std::string("'") + static_cast<char>(key) + "'";
    return (extended ? "x:" : "k:") + std::to_string(code);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// decoder_case. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const decoder_case& c, std::ostream* os) { *os << c.name; }

std::string decode(const decoder_case& c) {
    key_decoder decoder;
    // The Esc delay the table's times are set against: a lone Esc checked at 10 gives nothing yet,
    // at 25 it gives key_esc.
    decoder_init(decoder, 25);
    std::vector<decoded_input> out;
    for (const auto& chunk : c.chunks) {
        // Time has to run out before the new bytes go in. With Esc at 0 and "e" at 40, this call
        // turns the waiting Esc into key_esc, and the "e" then stands alone; fed first, the two
        // would join into Alt+E.
        decoder_timeout(decoder, chunk.first, out);
        decoder_feed(decoder, reinterpret_cast<const unsigned char*>(chunk.second.data()), chunk.second.size(),
                     chunk.first, out);
    }
    // Gives bytes still waiting after the last chunk their chance to expire. An end equal to the
    // last chunk's time lets no further time pass, so such a case shows what feeding alone yields.
    decoder_timeout(decoder, c.end, out);
    std::string text;
    for (const decoded_input& e : out) {
        if (!text.empty()) text += ' ';
        if (e.kind == input_key) text += key_name(e.key);
        else if (e.kind == input_paste) text += "p:" + e.text;
        else text += "m:" + std::to_string(e.buttons) + "@" + std::to_string(e.column) + "," + std::to_string(e.row);
    }
    return text;
}

// clang-format off: one case a line
const decoder_case cases[] = {
    {"plain letters", {{0, "aZ5"}}, 0, "'a' 'Z' '5'"},
    {"enter and tab", {{0, "\r\t"}}, 0, "key_enter key_tab"},
    {"backspace 127 and 8", {{0, "\x7f\x08"}}, 0, "key_backspace key_backspace"},
    {"F1 to F4 as SS3", {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS"}}, 0, "scan_f1 scan_f2 scan_f3 scan_f4"},
    {"F1 to F5 on the Linux console", {{0, "\x1b[[A\x1b[[B\x1b[[E"}}, 0, "scan_f1 scan_f2 scan_f5"},
    {"F1 to F4 with modifiers", {{0, "\x1b[1;2Q\x1b[1;5R"}}, 0, "scan_f2 scan_f3"},
    {"F5 to F12", {{0, "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~"}}, 0, "scan_f5 scan_f6 scan_f10 scan_f11 scan_f12"},
    {"F1 to F5 in the tilde form", {{0, "\x1b[11~\x1b[12~\x1b[15~"}}, 0, "scan_f1 scan_f2 scan_f5"},
    {"arrows in CSI and SS3 form", {{0, "\x1b[A\x1b[B\x1bOC\x1bOD"}}, 0, "scan_up scan_down scan_right scan_left"},
    {"home and end variants",
     {{0, "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}},
     0,
     "scan_home scan_end scan_home scan_end scan_home scan_end scan_home scan_end"},
    {"modified arrow", {{0, "\x1b[1;3A\x1b[1;5D"}}, 0, "scan_up scan_left"},
    {"page keys, insert, delete",
     {{0, "\x1b[5~\x1b[6~\x1b[2~\x1b[3~"}},
     0,
     "scan_page_up scan_page_down scan_insert scan_delete"},
    {"shift tab", {{0, "\x1b[Z"}}, 0, "scan_shift_tab"},
    {"alt letters",
     {{0,
       "\x1b"
       "e\x1bt\x1bI\x1bx\x1b"
       "f\x1bp\x1bm"}},
     0,
     "scan_alt_e scan_alt_t scan_alt_i scan_alt_x scan_alt_f scan_alt_p scan_alt_m"},
    {"lone esc waits for its delay", {{0, "\x1b"}}, 10, ""},
    {"lone esc after the delay", {{0, "\x1b"}}, 25, "key_esc"},
    {"esc then a letter after the delay", {{0, "\x1b"}, {40, "e"}}, 40, "key_esc 'e'"},
    {"esc esc", {{0, "\x1b\x1b"}}, 30, "key_esc key_esc"},
    {"esc O alone is Alt+O", {{0, "\x1bO"}}, 30, "scan_alt_o"},
    {"sequence split across reads", {{0, "\x1b["}, {5, "1"}, {8, "5~"}}, 8, "scan_f5"},
    {"mouse report split across reads", {{0, "\x1b[<0;4"}, {3, ";1M"}}, 3, "m:1@4,1"},
    {"unknown sequences dropped", {{0, "\x1b[99~\x1b[?1;2c\x1b[I\x1bO5a"}}, 0, "'a'"},
    {"utf-8 with a code page glyph", {{0, "\xc3\xa9\xe2\x96\x91"}}, 0, "k:130 cp437_light_shade"},
    {"utf-8 without a glyph dropped",
     {{0,
       "\xe2\x82\xac"
       "b"}},
     0,
     "'b'"},
    {"utf-8 split across reads", {{0, "\xc3"}, {2, "\xa9"}}, 2, "k:130"},
    {"press and release in one chunk", {{0, "\x1b[<0;4;1M\x1b[<0;4;1m"}}, 0, "m:1@4,1 m:0@4,1"},
    {"drag", {{0, "\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<32;12;6M\x1b[<0;12;6m"}}, 0, "m:1@10,5 m:1@11,5 m:1@12,6 m:0@12,6"},
    {"right and middle buttons",
     {{0, "\x1b[<2;3;3M\x1b[<1;3;3M\x1b[<2;3;3m\x1b[<1;3;3m"}},
     0,
     "m:2@3,3 m:6@3,3 m:4@3,3 m:0@3,3"},
    {"wheel ignored", {{0, "\x1b[<64;5;5M\x1b[<65;5;5M"}}, 0, ""},
    {"old mouse encoding", {{0, "\x1b[M !!\x1b[M#!!"}}, 0, "m:1@1,1 m:0@1,1"},
    {"old encoding, right button and wheel",
     {{0, "\x1b[M\x22\x30\x25\x1b[M\x60\x30\x25\x1b[M\x23\x30\x25"}},
     0,
     "m:2@16,5 m:0@16,5"},
    {"NUL is Ctrl-@, never half of a key", {{0, std::string("\0-\0!", 4)}}, 0, "scan_ctrl_at '-' scan_ctrl_at '!'"},
    {"Esc then NUL", {{0, std::string("\x1b\0", 2)}}, 0, "key_esc scan_ctrl_at"},
    {"a key ends a hold", {{0, "\x1b[<0;4;1Ma\x1b[<32;5;1M"}}, 0, "m:1@4,1 'a' m:0@5,1"},
    {"a paste in one read", {{0, "\x1b[200~Sand Caller\x1b[201~x"}}, 0, "p:Sand Caller 'x'"},
    {"a paste whose end marker is split", {{0, "\x1b[200~ab\x1b[20"}, {1, "1~c"}}, 1, "p:ab 'c'"},
    {"a paste holds sequences and line ends as text", {{0, "\x1b[200~\x1b[Ax\r\x1b[201~"}}, 0, "p:\x1b[Ax\r"},
    {"a paste outlasts the Esc delay", {{0, "\x1b[200~ab"}, {400, "c\x1b[201~"}}, 600, "p:abc"},
    {"a paste goes on while bytes keep coming",
     {{0, "\x1b[200~a"}, {400, "b"}, {800, "c"}, {1200, "\x1b[201~"}},
     1200,
     "p:abc"},
    {"a paste without its end marker ends after half a second",
     {{0, "\x1b[200~ab"}, {500, "x\x03"}},
     500,
     "p:ab 'x' key_ctrl_c"},
    {"a paste cut inside its end marker ends too",
     {{0, "\x1b[200~ab\x1b[20"}, {600, "\x1bi"}},
     600,
     "p:ab\x1b[20 scan_alt_i"},
    {"an empty paste", {{0, "\x1b[200~\x1b[201~"}}, 0, "p:"},
};
// clang-format on

class decoder_table : public ::testing::TestWithParam<decoder_case> {};

// The case name is added to the message so that a failure can be found in the table by its
// wording.
TEST_P(decoder_table, decodes) { EXPECT_EQ(decode(GetParam()), GetParam().expected) << GetParam().name; }

INSTANTIATE_TEST_SUITE_P(sequences, decoder_table, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<decoder_case>& info) {
                             // GoogleTest accepts just letters, digits and underscores here and
                             // needs the names to be unique. "F5 to F12" becomes F5_to_F12, so two
                             // cases whose names differ in punctuation alone would clash.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(decoder, dropping_keys_keeps_a_half_received_mouse_report) {
    key_decoder decoder;
    decoder_init(decoder, 25);
    std::vector<decoded_input> out;
    // Stops inside the column number, so the decoder has to hold these bytes and cannot report
    // anything yet.
    const std::string first = "\x1b[<0;7";
    decoder_feed(decoder, reinterpret_cast<const unsigned char*>(first.data()), first.size(), 0, out);
    decoder_drop_keys(decoder);
    // Completes the report as button 0 at column 7, row 2. Had the drop thrown the first half
    // away, these three bytes would be read as typed characters and the count below would not be
    // 1.
    const std::string rest = ";2M";
    decoder_feed(decoder, reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, input_mouse);
    EXPECT_EQ(out[0].column, 7);
}

TEST(decoder, a_paste_keeps_at_most_its_limit) {
    key_decoder decoder;
    decoder_init(decoder, 25);
    std::vector<decoded_input> out;
    // Goes 100 characters over the limit and still closes with the end marker, so the test covers
    // both the cut and the return to normal input.
    std::string bytes = "\x1b[200~" + std::string(paste_limit + 100, 'a') + "\x1b[201~";
    // Fed in slices of 4096 bytes, all at clock 0, so the paste cannot end by idling and has to
    // end by its marker.
    for (size_t at = 0; at < bytes.size(); at += 4096) {
        size_t length = bytes.size() - at < 4096 ? bytes.size() - at : 4096;
        decoder_feed(decoder, reinterpret_cast<const unsigned char*>(bytes.data() + at), length, 0, out);
        // One slice plus a little room: the end marker is six bytes long, and a slice may stop
        // partway through it.
        EXPECT_LE(decoder.pending.size(), 4096u + 8) << "a paste does not pile up as pending bytes";
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, input_paste);
    // The surplus characters are dropped, not turned into keys: the paste is the one entry in the
    // output.
    EXPECT_EQ(out[0].text.size(), paste_limit);
}

TEST(decoder, deadline_is_the_esc_delay_after_the_first_pending_byte) {
    key_decoder decoder;
    decoder_init(decoder, 40);
    std::vector<decoded_input> out;
    // With nothing pending there is no deadline, which is written as -1.
    EXPECT_EQ(decoder_deadline(decoder), -1);
    decoder_feed(decoder, reinterpret_cast<const unsigned char*>("\x1b"), 1, 100, out);
    // 100 + 40: the delay counts from the time the Esc was fed, not from decoder_init.
    EXPECT_EQ(decoder_deadline(decoder), 140);
}

// The input wait sleeps until the decoder's deadline: inside a paste that is half a second after
// the last byte, so that a paste without its end marker ends even when nothing more comes.
TEST(decoder, deadline_in_a_paste_is_half_a_second_after_its_last_byte) {
    key_decoder decoder;
    decoder_init(decoder, 40);
    std::vector<decoded_input> out;
    const std::string start = "\x1b[200~ab";
    decoder_feed(decoder, reinterpret_cast<const unsigned char*>(start.data()), start.size(), 100, out);
    // The paste's own idle time applies here, not the Esc delay of 40, which would give 140.
    EXPECT_EQ(decoder_deadline(decoder), 100 + paste_idle_ms);
    decoder_feed(decoder, reinterpret_cast<const unsigned char*>("c"), 1, 300, out);
    // The new byte at 300 moves the deadline along, so a slow paste stays open while bytes keep
    // arriving.
    EXPECT_EQ(decoder_deadline(decoder), 300 + paste_idle_ms);
    // Called at exactly the deadline, which is already enough to end the paste.
    decoder_timeout(decoder, 300 + paste_idle_ms, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "abc");
    // The paste is closed and nothing is left pending, so the wait has no deadline again.
    EXPECT_EQ(decoder_deadline(decoder), -1);
}

}  // namespace
