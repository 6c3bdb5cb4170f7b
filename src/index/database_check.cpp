// SPDX-License-Identifier: MIT
// check_database_as_found and write_class_listing: the spell database read line by line through
// the platform's text-mode reader, as the index reads it, and classified and selected by the
// index's own rules (spell_database.h); the raw bytes are read beside it, a physical line at a
// time, for what text mode hides: CR bytes, a Ctrl-Z, bytes above 127 and the file's physical
// lines. Both hand on what they find as they go, in memory that does not grow with the database.
#include "index/database_check.h"

#include "index/index_layout.h"
#include "index/spell_database.h"
#include "platform/ascii.h"
#include "platform/glyphs.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>

// 0-based positions of the fixed columns of an entry line.
static const size_t name_start = 3;                    // column 4
static const size_t marker_column = underline_column;  // column 35: "_" or a blank
static const size_t sphere_field_end = sphere_field_start + sphere_field_length;
static const size_t fixed_columns_end = 47;  // behind column 47 the line is free text

static const int minor_access_last_level = minor_level_cap;  // minor access reaches the first three levels
static const size_t raw_chunk_size = 1 << 16;
static const size_t output_piece = 1 << 16;  // listing text collected before it is handed on
static const unsigned char ctrl_z = 26;
static const unsigned char carriage_return = 13;

// ---- Reading ------------------------------------------------------------------------------

// The database to read: the file at path, or bytes in memory (the tests and the fuzz targets),
// read by the same code.
struct database_source {
    std::string path;
    std::optional<std::string_view> bytes;
};

// 0 when the file can be opened for reading, else the errno value that says why not.
static int open_error(const database_source& source) {
    if (source.bytes) return 0;
    const std::string& path = source.path;
    errno = 0;
    FILE* stream = fopen(dos_resolve_path(path).c_str(), "rb");
    if (!stream) return errno ? errno : EIO;
    struct stat info;
    int error = 0;
    if (fstat(fileno(stream), &info) != 0) error = errno ? errno : EIO;
    else if (S_ISDIR(info.st_mode)) error = EISDIR;
    fclose(stream);
    return error;
}

// The reads of the database as the index makes them, each with the physical line it belongs to.
struct database_reader {
    int handle = -1;
    int line = 0;                   // physical line of the current read
    bool continuation = false;      // the current read goes on with a line that an earlier read began
    bool line_ended = true;         // the read before ended with a line feed
    std::string_view read;          // the current read, its line feed included (until the next read)
    bool holds_level_word = false;  // it holds "Level", as the reader found while reading it
    int error = 0;                  // the errno value of a read that failed
};

// Opens the database's text as the index reads it: a handle, or a negative errno.
static int open_text(const database_source& source) {
    return source.bytes ? text_open_bytes(*source.bytes) : text_open_read(source.path);
}

// The next read; false at the end of the data, or after a read that failed (error says why).
static bool next_read(database_reader& reader) {
    int got = text_read_line_view(reader.handle, reader.read, database_line_limit, level_word, reader.holds_level_word);
    if (got != 0) {
        if (got < 0) reader.error = -got;
        return false;
    }
    reader.continuation = !reader.line_ended;
    if (reader.line_ended) ++reader.line;
    reader.line_ended = !reader.read.empty() && reader.read.back() == '\n';
    return true;
}

static std::string_view without_line_feed(std::string_view read) {
    if (!read.empty() && read.back() == '\n') read.remove_suffix(1);
    return read;
}

// ---- Small helpers -------------------------------------------------------------------------

static bool is_control(unsigned char ch) { return ch < 32 || ch == 127; }

static bool is_ascii_letter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

static bool is_sphere_letter(char ch) { return std::string_view(major_sphere_letters).find(ch) != std::string_view::npos; }

// A character as a message shows it: printable ASCII in quotes, anything else by its code.
static std::string shown_char(unsigned char ch) {
    if (ch == '\t') return "a tab";
    if (ch >= 32 && ch < 127) return std::string("\"") + static_cast<char>(ch) + "\"";
    char code[16];
    snprintf(code, sizeof code, "byte 0x%02x", ch);
    return code;
}

static std::string hex_byte(unsigned char ch) {
    char code[8];
    snprintf(code, sizeof code, "0x%02x", ch);
    return code;
}

static std::string counted(size_t count, const std::string& one, const std::string& several) {
    return std::to_string(count) + " " + (count == 1 ? one : several);
}

// The first occurrence of "level" in any letter case.
static size_t find_level_any_case(std::string_view text) {
    static const std::string_view word = "level";
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && (text[i + k] | 0x20) == word[k]) ++k;
        if (k == word.size()) return i;
    }
    return std::string_view::npos;
}

// Whether nothing but blanks and control characters (a form feed, say) stand before position at.
static bool begins_line(std::string_view text, size_t at) {
    for (size_t i = 0; i < at; ++i)
        if (text[i] != ' ' && !is_control(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Whether a line has the shape of an entry: it reaches the sphere field, and its column 35 holds
// an underscore, or a blank with a sphere letter (in either case) in columns 37-47.
static bool has_entry_shape(std::string_view text) {
    if (text.size() <= marker_column) return false;
    if (text[marker_column] == '_') return true;
    if (text[marker_column] != ' ') return false;
    size_t end = std::min(text.size(), sphere_field_end);
    for (size_t i = sphere_field_start; i < end; ++i)
        if (is_sphere_letter(ascii_upper(text[i]))) return true;
    return false;
}

// Every line that holds "Level" is a heading to the index, whatever its author meant. The author
// meant a heading when the word begins the line (behind nothing but blanks and control
// characters such as a form feed: "Level 3", "\fLevel 3 (the healing spells)"), or when the line
// lacks the shape of an entry ("=== Level 3 ===", a short note). An entry line that happens to
// hold the word ("__ Levelled Ground   ...   E   self", or "Level 5 only" in its free text) has
// the shape and the word stands behind its prefix field.
static bool meant_as_heading(std::string_view text, size_t word_at) {
    return begins_line(text, word_at) || !has_entry_shape(text);
}

// The first number on a heading as written, or "" when it has none.
static std::string heading_number(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && !(text[start] >= '0' && text[start] <= '9')) ++start;
    size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return std::string(text.substr(start, end - start));
}

// Whether a number as written (digits only) is the value given.
static bool number_is(const std::string& digits, int value) {
    size_t first = digits.find_first_not_of('0');
    std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    return significant == std::to_string(value);
}

// The name of a spell: from column 4, leading blanks skipped, up to the next pair of spaces.
static std::string spell_name(std::string_view text) {
    std::string_view name = text.size() > name_start ? text.substr(name_start) : text;
    size_t start = name.find_first_not_of(' ');
    name = start == std::string_view::npos ? std::string_view() : name.substr(start);
    name = name.substr(0, name.find("  "));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) {
        size_t first = text.find_first_not_of(' ');
        size_t last = text.find_last_not_of(' ');
        if (first != std::string_view::npos) name = text.substr(first, last - first + 1);
    }
    return std::string(name);
}

// A heading as the listing shows it: control characters dropped, outer blanks trimmed.
static std::string shown_heading(std::string_view text) {
    std::string shown;
    for (char ch : text)
        if (!is_control(static_cast<unsigned char>(ch))) shown += ch;
    size_t first = shown.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return shown.substr(first, shown.find_last_not_of(' ') - first + 1);
}

// ---- The raw bytes -------------------------------------------------------------------------

// What text mode hides of one physical line.
struct raw_line {
    int line = 0;
    int lone_crs = 0;    // CRs (or runs of them) followed by something other than a line feed or Ctrl-Z
    int high_bytes = 0;  // bytes above 127
    size_t first_high_column = 0;
    unsigned char first_high = 0;
    bool text_behind = false;  // the line ends the data with a Ctrl-Z, and text stands behind it
};

// The problems of a raw line, in the order of their kinds.
static void report_raw_line(const raw_line& facts, std::vector<database_problem>& problems) {
    const int line = facts.line;
    if (facts.text_behind)
        problems.push_back(
            {line, problem_end_of_data, "Ctrl-Z before the end of the file (the index reads nothing after it)"});
    if (facts.lone_crs == 1)
        problems.push_back({line, problem_lone_cr,
                            "CR without a line feed (text mode drops it and joins the text after it to this line)"});
    else if (facts.lone_crs > 1)
        problems.push_back({line, problem_lone_cr,
                            std::to_string(facts.lone_crs) +
                                " CRs without a line feed (text mode drops them and joins the text after them to this "
                                "line)"});
    const std::string why = " (not plain ASCII: a character of several bytes shifts the columns)";
    if (facts.high_bytes == 1)
        problems.push_back({line, problem_high_byte,
                            "byte " + hex_byte(facts.first_high) + " above 127 at column " +
                                std::to_string(facts.first_high_column) + why});
    else if (facts.high_bytes > 1)
        problems.push_back({line, problem_high_byte,
                            std::to_string(facts.high_bytes) + " bytes above 127, the first " +
                                hex_byte(facts.first_high) + " at column " + std::to_string(facts.first_high_column) +
                                why});
}

// The file's bytes up to the first Ctrl-Z, as text mode sees them, a physical line at a time.
struct raw_reader {
    FILE* stream = nullptr;  // the file; none for bytes in memory
    std::vector<unsigned char> chunk;
    const unsigned char* data = nullptr;  // the chunk read last, or the bytes in memory
    size_t at = 0, got = 0;               // the next byte of the data, and the bytes in it
    int line = 1;            // the physical line the next byte belongs to
    bool ended = false;      // the data has ended (a Ctrl-Z, or the end of the file)
    int error = 0;           // the errno value of a read that failed
    ~raw_reader() {
        if (stream) fclose(stream);
    }
};

// Opens the raw bytes of the database: 0, or the errno value that says why not.
static int open_raw(const database_source& source, raw_reader& reader) {
    if (source.bytes) {
        reader.data = reinterpret_cast<const unsigned char*>(source.bytes->data());
        reader.got = source.bytes->size();
        return 0;
    }
    reader.stream = fopen(dos_resolve_path(source.path).c_str(), "rb");
    if (!reader.stream) return errno ? errno : EIO;
    reader.chunk.resize(raw_chunk_size);
    reader.data = reader.chunk.data();
    return 0;
}

static bool next_raw_byte(raw_reader& reader, unsigned char& byte) {
    if (reader.at == reader.got) {
        if (!reader.stream) return false;
        reader.at = 0;
        reader.got = fread(reader.chunk.data(), 1, reader.chunk.size(), reader.stream);
        if (reader.got == 0) {
            if (ferror(reader.stream)) reader.error = errno ? errno : EIO;
            return false;
        }
    }
    byte = reader.data[reader.at++];
    return true;
}

// The facts of the next physical line; false when the data has no more (or a read failed: the
// reader's error says why). Columns count the bytes that text mode keeps.
static bool next_raw_line(raw_reader& reader, raw_line& facts) {
    if (reader.ended) return false;
    facts = raw_line();
    facts.line = reader.line;
    size_t column = 0;
    bool pending_cr = false;
    unsigned char byte;
    for (;;) {
        if (!next_raw_byte(reader, byte)) {
            reader.ended = true;
            return reader.error == 0;
        }
        if (byte == ctrl_z) {
            // The end of the data: is there anything but more Ctrl-Z behind it?
            reader.ended = true;
            while (next_raw_byte(reader, byte))
                if (byte != ctrl_z) {
                    facts.text_behind = true;
                    break;
                }
            return reader.error == 0;
        }
        if (byte == carriage_return) {
            pending_cr = true;
            continue;
        }
        if (pending_cr && byte != '\n') ++facts.lone_crs;
        pending_cr = false;
        if (byte == '\n') {
            ++reader.line;
            return true;
        }
        ++column;
        if (byte > 127 && facts.high_bytes++ == 0) {
            facts.first_high = byte;
            facts.first_high_column = column;
        }
    }
}

// ---- The lines as read ---------------------------------------------------------------------

// A physical line of this many characters (its line feed left out) that took several reads.
static void check_line_length(int line, size_t length, int reads, std::vector<database_problem>& problems) {
    if (reads > 1)
        problems.push_back({line, problem_long_line,
                            "line too long: " + std::to_string(length) + " characters, one read takes " +
                                std::to_string(database_line_limit - 1) + " and the line feed (read as " +
                                std::to_string(reads) + " lines)"});
}

// A Level line: is it a heading its author meant, and does its number match its position?
static void check_level_line(const database_reader& reader, int position, std::vector<database_problem>& problems) {
    std::string_view text = without_line_feed(reader.read);
    if (!meant_as_heading(text, text.find("Level"))) {
        problems.push_back({reader.line, problem_level_in_entry,
                            "entry line holds \"Level\" (read as a Level line: every later level shifts by one)"});
        return;
    }
    std::string number = heading_number(text);
    if (number.empty())
        problems.push_back(
            {reader.line, problem_level_number,
             "Level line holds no number (the index counts it as level " + std::to_string(position) + ")"});
    else if (!number_is(number, position))
        problems.push_back({reader.line, problem_level_number,
                            "Level line reads " + number + " but is level " + std::to_string(position) +
                                " to the index (it counts Level lines, not their numbers)"});
}

// The first pair of spaces must end the name: the Document layout sets what stands before it in
// bold, from column 4 on.
static void check_name_spaces(int line, std::string_view text, std::vector<database_problem>& problems) {
    size_t pair = text.find("  ");
    if (pair == std::string_view::npos) {
        problems.push_back({line, problem_name_spaces,
                            "spell line has no pair of spaces after its name (the Document layout sets the whole "
                            "line in bold)"});
        return;
    }
    if (pair <= name_start) {
        problems.push_back({line, problem_name_spaces,
                            "spell line has two spaces at column " + std::to_string(pair + 1) +
                                ", before its name (the Document layout sets no name in bold)"});
        return;
    }
    size_t end = std::min(text.size(), marker_column);
    for (size_t i = pair + 2; i < end; ++i) {
        if (text[i] == ' ') continue;
        problems.push_back({line, problem_name_spaces,
                            "spell name holds two spaces at column " + std::to_string(pair + 1) +
                                " (the Document layout sets only \"" +
                                std::string(text.substr(name_start, pair - name_start)) + "\" in bold)"});
        return;
    }
}

// Sphere letters that stand before the sphere field, as on a line whose letters were shifted to
// the left: behind the first pair of spaces after the name and before column 37, nothing but
// upper-case sphere letters, blanks and separators ("/", ","). The letters as written and the
// columns they span; none when anything else stands there.
struct letters_before_field {
    std::string letters;
    size_t first_column = 0, last_column = 0;
};

static letters_before_field find_letters_before_field(std::string_view text) {
    letters_before_field found;
    size_t pair = text.find("  ");
    if (pair == std::string_view::npos || pair <= name_start) return found;
    size_t end = std::min(text.size(), sphere_field_start);
    bool letter = false;
    for (size_t i = pair + 2; i < end; ++i) {
        char ch = text[i];
        if (ch == ' ') continue;
        if (!is_sphere_letter(ch) && ch != '/' && ch != ',') return letters_before_field();
        letter = letter || is_sphere_letter(ch);
        if (found.first_column == 0) found.first_column = i + 1;
        found.last_column = i + 1;
    }
    if (!letter) return letters_before_field();
    found.letters = std::string(text.substr(found.first_column - 1, found.last_column - found.first_column + 1));
    return found;
}

static std::string shown_columns(const letters_before_field& found) {
    return found.first_column == found.last_column
               ? "column " + std::to_string(found.first_column)
               : "columns " + std::to_string(found.first_column) + "-" + std::to_string(found.last_column);
}

// The characters of a line that print: without its line feed and the blanks that end it.
static size_t printed_length(std::string_view line) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
    return end;
}

// An entry line that is not an underline line.
static void check_spell_line(int line, std::string_view read, std::vector<database_problem>& problems) {
    std::string_view text = without_line_feed(read);
    size_t word = find_level_any_case(text);
    if (word != std::string_view::npos && begins_line(text, word) && !has_entry_shape(text)) {
        // Not meant as a spell: the rest of the checks would only restate that.
        problems.push_back({line, problem_heading_case,
                            "heading without \"Level\" in this letter case (read as a spell line: the level is not "
                            "counted)"});
        return;
    }
    size_t tab = text.substr(0, fixed_columns_end).find('\t');
    if (tab != std::string_view::npos)
        problems.push_back({line, problem_tab,
                            "tab at column " + std::to_string(tab + 1) +
                                " (the index counts it as one column, not as a jump to a tab stop)"});
    if (text.size() > marker_column && text[marker_column] != ' ')
        problems.push_back({line, problem_column_35,
                            "column 35 holds " + shown_char(static_cast<unsigned char>(text[marker_column])) +
                                ", not a blank or \"_\": the columns after it may be shifted"});
    std::string strangers;
    for (size_t i = sphere_field_start; i < std::min(text.size(), sphere_field_end); ++i)
        if (is_ascii_letter(text[i]) && !is_sphere_letter(text[i])) strangers += text[i];
    if (!strangers.empty())
        problems.push_back(
            {line, problem_sphere_letters,
             "sphere field (columns 37-47) holds \"" + strangers + "\": only A, E, F, W, C in upper case count"});
    // Letters before the field are the line's sphere letters put in the wrong columns, not a
    // name that goes on after two spaces.
    letters_before_field shifted = find_letters_before_field(text);
    // A spell line that no class gets never reaches the Document layout: its name needs no check.
    if (!select_entry(read, 1, major_sphere_letters, 0)) {
        if (shifted.letters.empty())
            problems.push_back({line, problem_no_sphere_letter, "spell line has no sphere letter in columns 37-47"});
        else
            problems.push_back({line, problem_no_sphere_letter,
                                "spell line has its sphere letters \"" + shifted.letters + "\" at " +
                                    shown_columns(shifted) +
                                    ", outside columns 37-47 (the index reads them only there: no class gets "
                                    "this spell)"});
    } else if (!shifted.letters.empty()) {
        problems.push_back({line, problem_shifted_letters,
                            "sphere letters \"" + shifted.letters + "\" at " + shown_columns(shifted) +
                                ", outside columns 37-47 (the index reads them only there)"});
    } else {
        check_name_spaces(line, text, problems);
    }
}

// A later read of a long line that holds "Level": read as a Level line. Many of them can stand
// on one line, so they are counted rather than kept.
static const char* const continued_level_message =
    "the rest of this long line holds \"Level\" (read as a Level line: every later level shifts by one)";

// One read of the database: a Level line, an entry or a line the index ignores; its problems go
// to problems, a later read of a long line that is read as a Level line to continued_levels.
static void check_read(const database_reader& reader, int& level_count, std::vector<database_problem>& problems,
                       long& continued_levels) {
    line_kind kind = classify_line(reader.read, reader.holds_level_word);
    if (kind == line_kind::level) {
        ++level_count;
        if (reader.continuation) ++continued_levels;
        else check_level_line(reader, level_count, problems);
        return;
    }
    // The report of the long line stands for its continuations.
    if (kind == line_kind::ignored || reader.continuation) return;
    if (level_count == 0)
        problems.push_back({reader.line, problem_before_first_level,
                            "entry line before the first Level line (read as level 0: listed under no heading)"});
    if (!is_underline_line(reader.read)) {
        check_spell_line(reader.line, reader.read, problems);
        return;
    }
    // Two columns cut every entry to 40 printed characters: a longer rule is cut short there.
    if (printed_length(reader.read) > two_column_width)
        problems.push_back({reader.line, problem_long_underline,
                            "underline line longer than " + std::to_string(two_column_width) +
                                " characters (two columns print only its first " + std::to_string(two_column_width) +
                                ")"});
}

namespace {

// Hands the problems on in the report's order and counts them; stops once the handler says so.
struct problem_stream {
    const problem_handler& found;
    check_result& result;
    bool give(const database_problem& problem) {
        ++result.problems;
        if (!found(problem)) result.stopped = true;
        return !result.stopped;
    }
    // The problems of one physical line, by kind: those of its later reads as Level lines (kind 6)
    // after the other kind 6 problems of the line, which its first read gave.
    bool give_line(std::vector<database_problem>& problems, int line, long continued_levels) {
        std::stable_sort(problems.begin(), problems.end(),
                         [](const database_problem& a, const database_problem& b) { return a.kind < b.kind; });
        size_t i = 0;
        for (; i < problems.size() && problems[i].kind <= problem_level_in_entry; ++i)
            if (!give(problems[i])) return false;
        for (long n = 0; n < continued_levels; ++n)
            if (!give({line, problem_level_in_entry, continued_level_message})) return false;
        for (; i < problems.size(); ++i)
            if (!give(problems[i])) return false;
        return true;
    }
};

}  // namespace

static check_result check_source(const database_source& source, const problem_handler& found) {
    check_result result;
    result.error = open_error(source);
    if (result.error) return result;
    raw_reader raw;
    result.error = open_raw(source, raw);
    if (result.error) return result;
    database_reader reader;
    reader.handle = open_text(source);
    if (reader.handle < 0) {
        result.error = -reader.handle;
        return result;
    }
    problem_stream out{found, result};
    std::vector<database_problem> problems;  // those of one physical line
    raw_line pending_raw;                    // the raw facts of a line the reads have not reached yet
    bool raw_pending = false;
    // The raw problems of the lines up to this one: those before it given on at once (the reads
    // found nothing there), those of the line itself added to problems.
    auto raw_problems_up_to = [&](int line) {
        for (;;) {
            if (!raw_pending && !(raw_pending = next_raw_line(raw, pending_raw))) return raw.error == 0;
            if (pending_raw.line > line) return true;
            raw_pending = false;
            if (pending_raw.line == line) {
                report_raw_line(pending_raw, problems);
                continue;
            }
            std::vector<database_problem> earlier;
            report_raw_line(pending_raw, earlier);
            for (const database_problem& problem : earlier)
                if (!out.give(problem)) return false;
        }
    };
    int level_count = 0;
    bool more = next_read(reader);
    while (more && !result.stopped) {
        // A physical line: its first read, then the reads that go on with it.
        problems.clear();
        const int line = reader.line;
        long continued_levels = 0;
        int reads = 0;
        size_t length = 0;  // characters of the line, its line feed left out
        for (;;) {
            ++reads;
            length += without_line_feed(reader.read).size();
            check_read(reader, level_count, problems, continued_levels);
            bool line_ended = reader.line_ended;
            more = next_read(reader);
            if (line_ended || !more) break;
        }
        if (reader.error) break;
        check_line_length(line, length, reads, problems);
        if (!raw_problems_up_to(line)) break;
        out.give_line(problems, line, continued_levels);
    }
    text_close(reader.handle);
    if (!result.stopped && reader.error == 0 && raw.error == 0) raw_problems_up_to(INT_MAX);
    if (!result.stopped) result.error = reader.error ? reader.error : raw.error;
    return result;
}

check_result check_database_as_found(const std::string& path, const problem_handler& found) {
    return check_source({path, std::nullopt}, found);
}

static database_check every_problem(const database_source& source) {
    database_check check;
    check.error = check_source(source, [&check](const database_problem& problem) {
                      check.problems.push_back(problem);
                      return true;
                  }).error;
    if (check.error) check.problems.clear();
    return check;
}

database_check check_database(const std::string& path) { return every_problem({path, std::nullopt}); }

database_check check_database_bytes(std::string_view bytes) { return every_problem({"", bytes}); }

std::string format_problem(const std::string& file_name, const database_problem& problem) {
    return message_text(file_name) + ":" + std::to_string(problem.line) + ": " + problem.message + "\n";
}

std::string format_check_end(const std::string& file_name, long problems) {
    if (problems == 0) return message_text(file_name) + ": no problems found\n";
    return message_text(file_name) + ": " + counted(static_cast<size_t>(problems), "problem found", "problems found") + "\n";
}

std::string format_check_report(const std::string& file_name, const std::vector<database_problem>& problems) {
    std::string report;
    for (const database_problem& problem : problems) report += format_problem(file_name, problem);
    return report + format_check_end(file_name, static_cast<long>(problems.size()));
}

// ---- The class listing ---------------------------------------------------------------------

namespace {

// Collects the listing's text and hands it on in large pieces.
struct listing_text {
    const text_handler& write;
    listing_result& result;
    std::string pending;
    bool put(const std::string& text) {
        pending += text;
        return pending.size() < output_piece || flush();
    }
    bool flush() {
        if (!result.stopped && !pending.empty() && !write(pending)) result.stopped = true;
        pending.clear();
        return !result.stopped;
    }
};

// Reads up to the next Level line (which it takes) or the end; each entry of the class's
// spheres, listed at this level or not, goes to entry. false at the end of the data (or after a
// read that failed), with the heading of the Level line otherwise.
bool read_level(database_reader& reader, std::string& heading, const std::function<bool(std::string_view)>& entry) {
    while (next_read(reader)) {
        line_kind kind = classify_line(reader.read, reader.holds_level_word);
        if (kind == line_kind::level) {
            heading = shown_heading(without_line_feed(reader.read));
            return true;
        }
        if (kind == line_kind::ignored || is_underline_line(reader.read)) continue;
        if (!entry(reader.read)) return false;
    }
    return false;
}

}  // namespace

static listing_result write_listing(const database_source& source, const std::string& class_name,
                                    const std::string& sphere_code, const text_handler& write) {
    listing_result result;
    result.error = open_error(source);
    if (result.error) return result;
    // Two readers a level apart: the one lists the spells of a level, the other then reads the
    // same lines again for those the minor access cap leaves out, which the listing shows after them.
    database_reader listing, leaving_out;
    listing.handle = open_text(source);
    leaving_out.handle = listing.handle < 0 ? listing.handle : open_text(source);
    if (listing.handle < 0 || leaving_out.handle < 0) {
        result.error = listing.handle < 0 ? -listing.handle : -leaving_out.handle;
        if (listing.handle >= 0) text_close(listing.handle);
        return result;
    }
    // The same letters with major access: a spell that they get and the code does not is left
    // out by the minor access cap alone.
    std::string major_code = sphere_code;
    for (char& letter : major_code) letter = ascii_upper(letter);
    entry_selection selection, major_selection;
    prepare_selection(sphere_code, selection);
    prepare_selection(major_code, major_selection);
    listing_text out{write, result, ""};
    out.put(class_name + ", sphere code " + sphere_code + "\n");
    long listed = 0, left_out = 0;
    std::string heading;
    for (int position = 0; !result.stopped; ++position) {
        // Level 0, the spells above the first Level line, is shown only where it lists a spell.
        bool shown = position > 0;
        if (shown) out.put("level " + std::to_string(position) + ": " + heading + "\n");
        long listed_here = 0, left_out_here = 0;
        bool another = read_level(listing, heading, [&](std::string_view read) {
            if (!select_prepared(read, position, selection, 0)) return true;
            if (!shown) out.put("level 0: (before the first Level line)\n");
            shown = true;
            ++listed_here;
            return out.put("  listed    " + spell_name(without_line_feed(read)) + "\n");
        });
        std::string same_heading;
        read_level(leaving_out, same_heading, [&](std::string_view read) {
            if (!shown || select_prepared(read, position, selection, 0) ||
                !select_prepared(read, position, major_selection, 0))
                return true;
            ++left_out_here;
            return out.put("  left out  " + spell_name(without_line_feed(read)) + "\n");
        });
        if (listing.error || leaving_out.error || result.stopped) break;
        if (shown) {
            listed += listed_here;
            left_out += left_out_here;
        }
        if (!another) break;
    }
    text_close(listing.handle);
    text_close(leaving_out.handle);
    if (!result.stopped) result.error = listing.error ? listing.error : leaving_out.error;
    if (result.error || result.stopped) return result;
    std::string count = counted(static_cast<size_t>(listed), "spell listed", "spells listed");
    if (left_out > 0)
        count += ", " + std::to_string(left_out) + " left out: minor access ends at level " +
                 std::to_string(minor_access_last_level);
    out.put(count + "\n");
    out.flush();
    return result;
}

listing_result write_class_listing(const std::string& path, const std::string& class_name,
                                   const std::string& sphere_code, const text_handler& write) {
    return write_listing({path, std::nullopt}, class_name, sphere_code, write);
}

listing_result write_class_listing_bytes(std::string_view bytes, const std::string& class_name,
                                         const std::string& sphere_code, const text_handler& write) {
    return write_listing({"", bytes}, class_name, sphere_code, write);
}
