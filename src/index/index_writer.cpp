// write_spell_index: the name prompt, the title block, the progress line, and every Level line
// and selected entry in the layout of the Type menu (ASCII Text or Document with ESC/P codes,
// one or two columns), to a file in SPECIALT or to the printer.
#include "index/index_writer.h"

#include "app/error_message.h"
#include "app/shell_state.h"
#include "index/spell_database.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "profile/sphere_model.h"
#include "screen/desktop.h"
#include "screen/line_input.h"

// ESC/P codes of the Document layout.
static const char left_margin_8[] = "\x1bl\x08";
static const char elite[] = "\x1bM";
static const char double_width_on[] = "\x1bW1";
static const char double_width_off[] = "\x1bW0";
static const char double_strike_on[] = "\x1bG";
static const char double_strike_off[] = "\x1bH";
static const char italic_on[] = "\x1b\x34";
static const char italic_off[] = "\x1b\x35";

static const size_t column_width = 40;  // printed characters of a column in two columns

// Where the bytes of a run go.
static int run_destination;
static int run_file;          // the index file's handle (file runs)
static bool run_write_failed; // a write to the destination failed

static void emit(std::string_view bytes) {
    int result = run_destination == destination_file ? text_write(run_file, bytes)
                                                     : printer_write(bytes.data(), bytes.size());
    if (result != 0) run_write_failed = true;
}

static void write_title_block() {
    bool untitled = run_destination == destination_printer && class_unnamed == 1;
    std::string title;
    if (layout_document == 1) {
        title = std::string(left_margin_8) + elite;
        if (!untitled)
            title += std::string(double_width_on) + double_strike_on + italic_on + class_name + italic_off +
                     double_width_off + double_strike_off + " Spells\n\n\n\n\n";
    } else if (!untitled) {
        title = class_name + " Spells\n\n\n\n\n";
    }
    if (!title.empty()) emit(title);
}

// The Document rewrite of a spell line: "__ " for the prefix, the name field between
// double-strike codes (and italic codes for a reversible spell in two columns), then the rest.
// Returns the number of control bytes put in.
static int document_rewrite(std::string& line, bool reversible) {
    size_t pair = line.find("  ");
    size_t name_end = pair;
    if (pair == std::string::npos) {
        // No pair of spaces: the name field runs to the end of the line, before its line feed.
        name_end = !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
    }
    bool italic = reversible && layout_two_columns == 1;
    std::string name = name_end > 3 ? line.substr(3, name_end - 3) : "";
    std::string rest = line.substr(name_end);
    std::string rewritten = "__ ";
    rewritten += double_strike_on;
    if (italic) rewritten += italic_on;
    rewritten += name;
    rewritten += double_strike_off;
    if (italic) rewritten += italic_off;
    rewritten += rest;
    line.swap(rewritten);
    return italic ? 8 : 4;
}

void write_spell_index(int destination) {
    std::string path;
    if (destination == destination_file) {
        line_input(7, 0, 11, 1, proposed_file_name(), 7);
        if (input_result == cancel_marker) return;
        path = index_dir + input_result + (layout_document == 1 ? ".DOC" : ".TXT");
    }

    int database = text_open_read(database_path);
    if (database < 0) {
        show_error(59, "Cannot open file KVSPELLS.TXT !");
        return;
    }
    run_destination = destination;
    run_write_failed = false;
    if (destination == destination_file) {
        // An empty name would make a file of the extension alone, which DOS cannot create either.
        // The index is written beside its final name and takes that name only once complete.
        run_file = input_result.empty() ? -1 : text_open_replace(path);
        if (run_file < 0) {
            show_error(57, "Cannot write file " + path + " !");
            text_close(database);
            return;
        }
    } else if (printer_open() != 0) {
        show_error(53, "Printer not ready !");
        text_close(database);
        return;
    }

    write_title_block();

    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_goto(1, 25);
    console_background(7);
    console_text_color(0);
    console_write(std::string(62, ' ') + "\r");
    console_write("Working...");
    show_pointer();
    console_present();

    int level_count = 0;
    bool next_is_left = false;
    std::string_view read;
    std::string line;  // an entry as it is rewritten and cut
    while (text_read_line_view(database, read, database_line_limit) == 0) {
        int kind = classify_line(read);
        if (kind == line_level) {
            if (layout_two_columns == 1 && level_count % 2 == 1) {
                emit("\n\n\n\n");
                emit(read.substr(1));
            } else {
                emit(read);
            }
            emit("\n");
            next_is_left = true;
            ++level_count;
            hide_pointer();
            console_put('.');
            show_pointer();
            console_present();
            continue;
        }
        if (kind == line_ignored) continue;
        if (!select_entry(read, level_count, sphere_code, layout_underline)) continue;
        bool underline_line = is_underline_line(read);
        if (underline_line && layout_underline == 0) continue;
        if (layout_document == 0 && layout_two_columns == 0) {
            emit(read);
            continue;
        }
        line.assign(read.data(), read.size());
        int control_bytes = 0;
        if (layout_document == 1 && !underline_line) control_bytes = document_rewrite(line, is_reversible(line));
        if (layout_two_columns == 0) {
            emit(line);
            continue;
        }
        size_t cut = column_width + static_cast<size_t>(control_bytes);
        if (line.size() > cut) line.resize(cut);
        if (!underline_line && line.size() >= 4) line.replace(line.size() - 3, 3, "   ");
        emit(line);
        if (next_is_left) {
            next_is_left = false;
        } else {
            emit("\n");
            next_is_left = true;
        }
    }

    hide_pointer();
    show_hint(0);
    show_pointer();
    bool failed = run_write_failed;
    if (destination == destination_file) {
        if (text_close(run_file) != 0) failed = true;
    } else if (printer_close() != 0) {
        failed = true;
    }
    text_close(database);
    if (failed) {
        // Nothing half-written is left under the index's name; a printer that failed is reported
        // as one that is not ready.
        if (destination == destination_file) show_error(57, "Cannot write file " + path + " !");
        else show_error(53, "Printer not ready !");
    }
}
