// SPDX-License-Identifier: MIT
// What the four exports share: entry lines read by the index's columns; the admitting spheres,
// which must agree with the index's own selection for any line, code and level; code page 437
// and names as UTF-8; and each format's escapes, hostile text included.
#include "index/index_exports.h"

#include "harness.h"
#include "index/spell_database.h"
#include "platform/glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Each name makes a round trip: looked up to a format, then turned back into the same name.
// Whether make_export_form gives a form must match is_export_format, so a format added to one and
// not the other fails here.
TEST(index_exports, formats_by_name) {
    for (const char* name : {"text", "document", "html", "markdown", "json", "csv"}) {
        index_format format = index_format::text;
        ASSERT_TRUE(index_format_named(name, format)) << name;
        EXPECT_STREQ(index_format_name(format), name);
        EXPECT_EQ(make_export_form(format, export_request()) != nullptr, is_export_format(format)) << name;
    }
    // Starts from json, not the enum's text, so that a failed lookup that fell back to text would
    // show. Matching is exact: upper case, a short form, a file extension or a trailing blank
    // finds nothing.
    index_format format = index_format::json;
    for (const char* name : {"", "HTML", "md", "txt", "json "}) EXPECT_FALSE(index_format_named(name, format)) << name;
    EXPECT_EQ(format, index_format::json) << "an unknown name leaves the format as it was";
}

TEST(index_exports, an_entry_line_read_into_its_fields) {
    // An empty text in a case means the line less its last byte, so a line without a line feed
    // must spell its text out. The columns count from 0: a three-byte prefix, the name in 3 to 35,
    // the spheres in 36 to 46, the rest from 47. In the case of forty n's, 33 fill the name field,
    // the other seven spill into the sphere field and are passed over as no sphere letters, and
    // the E is found at column 44.
    struct {
        const char* name;
        std::string line;
        std::string text, field_name, spheres, rest;
        bool reversible;
    } cases[] = {
        {"a spell line", database_entry("Ember Ward", "F W", "(R) touch"), "", "Ember Ward", "FW", "(R) touch", true},
        {"separators, repeats and other letters in the field", database_entry("Reed", "C,E/c e X C"), "", "Reed", "CE",
         "", false},
        {"the last line, without its line feed", "__ Gust  A", "__ Gust  A", "Gust", "", "", false},
        {"a name with no pair of spaces stops at the sphere field",
         "__ " + std::string(40, 'n') + " E" + std::string(8, ' ') + "rest\n", "", std::string(33, 'n'), "E", "rest",
         false},
        {"a line shorter than the name field", "ab\n", "ab", "", "", "", false},
        {"a line that ends inside the sphere field", "__ Short" + std::string(28, ' ') + "E F\n", "", "Short", "EF", "",
         false},
        {"(R) anywhere marks it reversible", database_entry("Mark (R) Here", "E"), "", "Mark (R) Here", "E", "", true},
        {"blanks before a name are no part of it", "__   Lead  Blank" + std::string(20, ' ') + "E\n", "",
         "Lead", "E", "", false},
        {"nor one blank", "__  Lead Blank" + std::string(22, ' ') + "E\n", "", "Lead Blank", "E", "", false},
        {"a name field of blanks alone", "__" + std::string(34, ' ') + "E" + std::string(10, ' ') + "x\n", "", "", "E", "x",
         false},
    };
    for (const auto& c : cases) {
        entry_fields fields = read_entry_fields(c.line);
        // Takes off one byte without looking at it, which is right only for cases whose line ends
        // in a line feed.
        std::string text = c.text.empty() ? c.line.substr(0, c.line.size() - 1) : c.text;
        EXPECT_EQ(fields.text, text) << c.name;
        EXPECT_EQ(fields.name, c.field_name) << c.name;
        EXPECT_EQ(fields.spheres, c.spheres) << c.name;
        EXPECT_EQ(fields.rest, c.rest) << c.name;
        EXPECT_EQ(fields.reversible, c.reversible) << c.name;
    }
    // Blanks at both ends and the line feed go, but a leading form feed stays part of the
    // heading's text.
    EXPECT_EQ(heading_text("  Level 2 \n"), "Level 2");
    EXPECT_EQ(heading_text("\x0cLevel 3"), "\x0cLevel 3");
}

// For every line, class and level, the spheres named as admitting a spell line are there exactly
// when the index lists it, with the class's access to each.
TEST(index_exports, the_admitting_spheres_agree_with_the_index_selection) {
    // A fixed seed gives the same cases on each run, so a failure can be repeated.
    std::mt19937 random(24);
    // Capital and small letters, separators, a letter that is no sphere and a line feed in
    // mid-field are mixed, so that both readers must treat each of them alike.
    const std::string field_bytes = "AEFWCaefwc /,X_\n";
    const std::string code_bytes = "AEFWCaefwc X";
    int listed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string code;
        // From none to five letters: a class with no spheres at all is among the cases, as are
        // repeats and the same sphere in both capital and small form.
        for (int i = random() % 6; i > 0; --i) code += code_bytes[random() % code_bytes.size()];
        std::string line = "__ Spell";
        line.resize(34 + random() % 20, ' ');
        for (size_t i = 36; i < line.size(); ++i) line[i] = field_bytes[random() % field_bytes.size()];
        line[34] = ' ';  // a spell line
        // Levels 0 to 6 lie on both sides of minor_level_cap, so minor access is tried where it
        // admits a spell and where it no longer does.
        int level = random() % 7;
        export_selection prepared = prepare_export_selection(code);
        std::vector<admitting_sphere> admitting = admitting_spheres(line, level, prepared);
        bool selected = select_entry(line, level, code, 0);
        // Only emptiness is compared, as select_entry answers yes or no. The assertion stops at
        // the first disagreement, and its message holds all that is needed to rebuild the case.
        ASSERT_EQ(!admitting.empty(), selected)
            << "code \"" << code << "\", level " << level << ", line \"" << line << "\"";
        listed += selected;
        for (const admitting_sphere& sphere : admitting) {
            // A loose check: the letter has to occur somewhere from column 36 on, without regard
            // to where the sphere field ends.
            EXPECT_NE(line.find(sphere.letter, 36), std::string::npos);
            EXPECT_EQ(sphere.access, access_of(prepared, sphere.letter));
            // Past the cap a sphere held with minor access must be left out of the list, even when
            // another sphere with major access admits the same line.
            if (level > minor_level_cap) {
                EXPECT_EQ(sphere.access, sphere_access::major);
            }
        }
    }
    // Guards the comparison against becoming empty: if nearly all of the 20000 rounds gave the
    // same answer, agreement would prove little. Changing the byte sets or the lengths above can
    // move this count out of its bounds.
    EXPECT_GT(listed, 2000) << "the cases list some lines";
    EXPECT_LT(listed, 18000) << "and leave out others";
}

TEST(index_exports, the_class_access_per_sphere) {
    // A capital letter gives major access and a small one minor. E is given both ways, small
    // first, so a preparation that kept the first mention would fail. The prepared letters hold
    // each sphere once, in capitals: five letters become the four of AEFW.
    export_selection prepared = prepare_export_selection("AeEfw");
    EXPECT_EQ(access_of(prepared, 'A'), sphere_access::major);
    EXPECT_EQ(access_of(prepared, 'E'), sphere_access::major) << "major access covers minor";
    EXPECT_EQ(access_of(prepared, 'F'), sphere_access::minor);
    EXPECT_EQ(access_of(prepared, 'W'), sphere_access::minor);
    EXPECT_EQ(access_of(prepared, 'C'), sphere_access::none);
    EXPECT_EQ(prepared.letters, "AEFW");
    std::string line = database_entry("Four", "W F E A");
    // The line names its spheres as W F E A, the reverse of the expected result, so an answer that
    // followed the line's order would be caught.
    std::vector<admitting_sphere> under_one = admitting_spheres(line, 1, prepared);
    ASSERT_EQ(under_one.size(), 4u);
    EXPECT_EQ(std::string({under_one[0].letter, under_one[1].letter, under_one[2].letter, under_one[3].letter}), "AEFW")
        << "in the order of the code";
    // Of the four spheres only A and E are held with major access, so two are left at level 4.
    EXPECT_EQ(admitting_spheres(line, 4, prepared).size(), 2u) << "minor access ends at the third level";
    EXPECT_STREQ(sphere_name('C'), "cosmos");
    // A letter that is no sphere gives a null pointer, not an empty string, so a caller has to
    // test for it before printing.
    EXPECT_EQ(sphere_name(' '), nullptr);
}

TEST(index_exports, code_page_437_and_names_as_utf8) {
    std::string every_byte;
    for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
    std::string text = cp437_as_utf8(every_byte);
    EXPECT_TRUE(utf8_is_valid(text));
    // Read as unsigned char because the bytes of a multi-byte UTF-8 sequence are 128 and up; where
    // plain char is signed they would be negative and count as less than 32.
    for (unsigned char ch : text) EXPECT_FALSE(ch < 32 || ch == 127) << "no control byte comes out";
    // The length of 9 is given because the text holds a zero byte, at which a plain literal would
    // end. The zero byte comes out as a blank, 0x1B as an arrow and 0x07 as a bullet.
    EXPECT_EQ(cp437_as_utf8(std::string("Caf\x82 \x1b\x07\x00!", 9)), "Caf\xC3\xA9 \xE2\x86\x90\xE2\x80\xA2 !");

    // A name that is valid UTF-8 keeps its characters, and any other is read whole as code page
    // 437. Validity therefore decides the result: the bytes C0 AF, refused as UTF-8, become two
    // code page glyphs rather than a slash.
    struct {
        std::string name, utf8;
    } names[] = {
        {"Sand Caller", "Sand Caller"},
        {"Salamandre d\xC3\xA9j\xC3\xA0", "Salamandre d\xC3\xA9j\xC3\xA0"},  // UTF-8 stays
        {"Caf\x82", "Caf\xC3\xA9"},                                          // a DOS profile's code page 437
        {"tab\there", "tab\xE2\x97\x8Bhere"},                                // a control byte as its glyph
        {"\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},                                // an overlong sequence is no UTF-8
        {"\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},                        // nor is a surrogate
    };
    for (const auto& c : names) EXPECT_EQ(name_as_utf8(c.name), c.utf8) << c.name;
    // These four bytes would encode U+110000, one past the last code point, though their shape is
    // that of a proper four-byte sequence.
    EXPECT_FALSE(utf8_is_valid("\xF4\x90\x80\x80")) << "above U+10FFFF";
    EXPECT_FALSE(utf8_is_valid("\xE2\x82")) << "cut short";
    EXPECT_TRUE(utf8_is_valid("\xF0\x9F\x9C\x81"));
}

TEST(index_exports, each_formats_escapes) {
    // The escapes are context-bound in two formats. CSV adds quotes only for a comma, a quote or a
    // line break, and leaves an empty field empty. Markdown escapes a list or setext mark only at
    // the start: "+ = (R) 3.5" changes its plus but neither the equals sign nor the point after
    // the 3. HTML escapes the ampersand of "&amp;" again, so text that looks escaped is shown as
    // it was written.
    struct {
        void (*escape)(std::string_view, std::string&);
        const char* format;
        std::string text, escaped;
    } cases[] = {
        {append_html_escaped, "html", "<script>alert(\"x\" & 'y')</script>",
         "&lt;script&gt;alert(&quot;x&quot; &amp; &#39;y&#39;)&lt;/script&gt;"},
        {append_html_escaped, "html", "&amp; caf\xC3\xA9", "&amp;amp; caf\xC3\xA9"},
        {append_json_string, "json", "say \"hi\" \\ caf\xC3\xA9", "\"say \\\"hi\\\" \\\\ caf\xC3\xA9\""},
        {append_json_string, "json", std::string("a\nb\x01\x1f\x00", 6), "\"a\\u000ab\\u0001\\u001f\\u0000\""},
        {append_csv_field, "csv", "plain text (R)", "plain text (R)"},
        {append_csv_field, "csv", "a,b", "\"a,b\""},
        {append_csv_field, "csv", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {append_csv_field, "csv", "two\r\nlines", "\"two\r\nlines\""},
        {append_csv_field, "csv", "", ""},
        {append_markdown_escaped, "markdown", "*a* _b_ `c` [d](e) <f> #g | ~h~ &i \\j",
         "\\*a\\* \\_b\\_ \\`c\\` \\[d\\](e) \\<f\\> \\#g \\| \\~h\\~ \\&i \\\\j"},
        {append_markdown_escaped, "markdown", "1. not a list", "1\\. not a list"},
        {append_markdown_escaped, "markdown", "2024) nor this", "2024\\) nor this"},
        {append_markdown_escaped, "markdown", "- nor this, - but a dash", "\\- nor this, - but a dash"},
        {append_markdown_escaped, "markdown", "+ = (R) 3.5", "\\+ = (R) 3.5"},
        {append_markdown_escaped, "markdown", "= setext", "\\= setext"},
    };
    for (const auto& c : cases) {
        std::string out;
        c.escape(c.text, out);
        EXPECT_EQ(out, c.escaped) << c.format << ": " << c.text;
    }
}

// The escapes of database text in one step give the bytes of the escape of its UTF-8 form, for
// every byte, for each format's special characters at a text's start, middle and end, and for
// runs that end where a byte is escaped.
// Numbers as std::to_string writes them, on both sides of each count of digits.
TEST(index_exports, numbers_written_as_to_string_writes_them) {
    // The least long is written as a subtraction because its positive counterpart does not fit a
    // long, so the literal could not simply be negated.
    std::vector<long> numbers = {0, -1, -10, 99999999, 100000000, 2147483647L, -9223372036854775807L - 1};
    // Has no end condition of its own: the break inside leaves after 10^18 has been used and
    // before the step to 10^19, which would overflow.
    for (long power = 1;; power *= 10) {
        // For the power 100 this adds 99, 100, 101 and 107: the last number with two digits and
        // some of the first with three.
        for (long delta : {-1L, 0L, 1L, 7L}) numbers.push_back(power + delta);
        if (power > 100000000000000000L) break;  // 10^18, the last power a long holds
    }
    for (long number : numbers) {
        // Begins with a byte already there, to show that the number is appended and nothing before
        // it is overwritten.
        std::string out = "x";
        append_number(number, out);
        EXPECT_EQ(out, "x" + std::to_string(number)) << number;
    }
}

TEST(index_exports, database_text_escaped_in_one_step_as_its_utf8_form) {
    // Pairs the two ways to the same bytes: utf8 escapes text already converted, cp437 converts
    // and escapes in one pass. The two-step way is the reference, so a change to an escape rule
    // must be made in both.
    struct {
        void (*utf8)(std::string_view, std::string&);
        void (*cp437)(std::string_view, std::string&);
        const char* format;
    } formats[] = {
        {append_html_escaped, append_cp437_html, "html"},
        {append_json_string, append_cp437_json_string, "json"},
        {append_csv_field, append_cp437_csv_field, "csv"},
        {append_markdown_escaped, append_cp437_markdown, "markdown"},
    };
    std::vector<std::string> texts = {"", "plain", "12. x", "12", "-a", "=", "a,b", "\"qu\"",
                                      "tail&", "<>&'\"", std::string("\x00\r\n\x1b\xff", 5), "3)\x82*"};
    for (int byte = 0; byte < 256; ++byte) {
        std::string one(1, static_cast<char>(byte));
        texts.push_back(one);
        texts.push_back("x" + one + "yz" + one);
        // Puts the byte at offsets 20 and 38 of a 39-byte text, past the first sixteen and past
        // the first 32, with plain runs before each for the scan to copy.
        texts.push_back(std::string(20, 'a') + one + std::string(17, 'b') + one);
    }
    for (const auto& f : formats) {
        for (const std::string& text : texts) {
            std::string expected, out;
            f.utf8(cp437_as_utf8(text), expected);
            f.cp437(text, out);
            EXPECT_EQ(out, expected) << f.format << ": " << text;
        }
    }
}


// Lines of any length up to the reader's longest and beyond, their fields and their escapes
// against a reading of one byte after another: spaces, marks and glyphs on either side of every
// 64 bytes that the exports look at at once.
TEST(index_exports, long_lines_read_and_escaped_as_byte_by_byte) {
    // Converts independently of cp437_as_utf8: printable ASCII stays, and control bytes, 127 and
    // all above go through the glyph table one at a time.
    auto glyphs = [](const std::string& text) {
        std::string out;
        for (unsigned char ch : text) out += ch < 32 || ch >= 127 ? std::string(cp437_glyph(ch)) : std::string(1, ch);
        return out;
    };
    auto trimmed = [](std::string text) {
        // For a text of blanks alone the search gives npos, which the minimum turns into the size,
        // so all of it is erased. The next search then gives npos again, and adding one wraps it
        // to 0. Only blanks are trimmed; a tab stays.
        text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::mt19937 random(437);
    // Blank and "a" stand twice or more to make pairs of spaces and plain runs likelier. There is
    // no line feed here, so the one added in every third round is the only one a line can have.
    const std::string bytes = "  aaAEFWC(R)&<>\"'\\,*_#|~`[]^}=-+1.\r\t\x01\x7f\x82\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        for (int i = random() % 300; i > 0; --i) line += bytes[random() % bytes.size()];
        if (round % 3 == 0) line += '\n';
        std::string text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;

        std::string name, spheres, rest;
        if (text.size() > 3) {
            // Leading blanks are skipped before the pair of spaces is looked for; otherwise a name
            // indented by two would be cut to nothing.
            size_t start = 3;
            while (start < text.size() && start < 36 && text[start] == ' ') ++start;
            size_t end = text.find("  ", start);
            // The name ends at the first of three: the pair of spaces, the sphere field at 36, or
            // the end of the text. Where no pair is found, npos is the largest value and drops
            // out.
            end = std::min(std::min(end, size_t(36)), text.size());
            // Trimming still matters here: a single blank at column 35 makes no pair if a letter
            // stands at 36, and would stay on the name.
            if (end > start) name = trimmed(text.substr(start, end - start));
        }
        // Each letter is kept once, in the order of its first appearance, and only capitals count.
        for (size_t i = 36; i < std::min(text.size(), size_t(47)); ++i)
            if (std::string("AEFWC").find(text[i]) != std::string::npos && spheres.find(text[i]) == std::string::npos)
                spheres += text[i];
        if (text.size() > 47) rest = trimmed(text.substr(47));
        entry_fields fields = read_entry_fields(line);
        ASSERT_EQ(fields.text, text);
        ASSERT_EQ(fields.name, name) << line;
        ASSERT_EQ(fields.spheres, spheres) << line;
        ASSERT_EQ(fields.rest, rest) << line;
        ASSERT_EQ(fields.reversible, text.find("(R)") != std::string::npos) << line;

        std::string utf8 = glyphs(text), html, json = "\"", csv;
        for (char ch : utf8) {
            switch (ch) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            case '\'': html += "&#39;"; break;
            default: html += ch;
            }
            if (ch == '"' || ch == '\\') json += '\\';
            json += ch;
            if (ch == '"') csv += '"';
            csv += ch;
        }
        json += '"';
        // The quotes go round the field last, once the whole of it has been looked at, because a
        // comma near the end decides about the start.
        if (utf8.find_first_of(",\"") != std::string::npos) csv = "\"" + csv + "\"";
        std::string out;
        append_cp437_html(text, out);
        EXPECT_EQ(out, html) << text;
        out.clear();
        append_cp437_json_string(text, out);
        EXPECT_EQ(out, json) << text;
        out.clear();
        append_cp437_csv_field(text, out);
        EXPECT_EQ(out, csv) << text;
    }
}

// The scan 32 bytes at a time, where the processor has it, and the plain scan of sixteen give the
// same fields and the same escapes for each kind, on lines of every length around 64 bytes.
TEST(index_exports, the_wide_scan_and_the_plain_scan_agree) {
    if (!export_scan.wide_lanes) GTEST_SKIP() << "the processor has no AVX2: only the plain scan runs";
    const escape_kind kinds[] = {escape_kind::none, escape_kind::html, escape_kind::json, escape_kind::csv,
                                 escape_kind::markdown};
    // Holds copies of all results, since the export_line they come from ends with the call that
    // made it.
    struct reading {
        std::string name, rest, letters, whole, csv, markdown, json;
        bool reversible;
        bool operator==(const reading& other) const {
            return name == other.name && rest == other.rest && letters == other.letters && whole == other.whole &&
                   csv == other.csv && markdown == other.markdown && json == other.json &&
                   reversible == other.reversible;
        }
    };
    auto read = [](const std::string& line, escape_kind kind, bool wide) {
        // The flag is shared by the whole program, so it is set just for the read and put back to
        // true, the value the skip above has made sure of. The put calls below thus run under the
        // same setting for both readings, and any difference comes from the read.
        export_scan.wide_lanes = wide;
        export_line read;
        read.read(line, kind);
        export_scan.wide_lanes = true;
        // The put methods get a destination and no length, so the room must be large enough
        // beforehand. The constant keeps it from being empty for an empty line.
        std::vector<char> room(4 * read.bytes.most_written() + 64);
        // Each put returns the end of what it wrote, and the string is made from that range. It
        // copies the bytes out at once, so the next call can use the same room from its start.
        auto written = [&](char* (scanned_text::*put)(char*, text_span) const, text_span span) {
            return std::string(room.data(), (read.bytes.*put)(room.data(), span));
        };
        return reading{written(&scanned_text::put, read.name),
                       written(&scanned_text::put, read.rest),
                       std::string(read.sphere_letters()),
                       written(&scanned_text::put, read.text),
                       written(&scanned_text::put_csv, read.text),
                       written(&scanned_text::put_markdown, read.text),
                       written(&scanned_text::put_json, read.text),
                       read.reversible};
    };
    std::mt19937 random(32);
    const std::string bytes = "  aaAEFWC(R)&<>\"'\\,*_#|~`[]^}=-+1.\r\t\x01\x7f\x82\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        for (int i = random() % 200; i > 0; --i) line += bytes[random() % bytes.size()];
        if (round % 3 == 0) line += '\n';
        // Each kind reads the same line, and all the put forms are compared whatever the kind was.
        for (escape_kind kind : kinds) {
            reading wide = read(line, kind, true), plain = read(line, kind, false);
            ASSERT_TRUE(wide == plain) << static_cast<int>(kind) << ": " << line;
        }
    }
}

}  // namespace
