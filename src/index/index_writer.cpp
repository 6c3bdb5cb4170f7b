// write_spell_index: one run of the index: the name prompt, the database and the destination,
// the progress line, the layout of every line read, and the errors.
#include "index/index_writer.h"

#include "app/shell_state.h"
#include "index/index_layout.h"
#include "index/spell_database.h"
#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/error_line.h"
#include "screen/line_input.h"

static const int name_field_column = 11, name_field_row = 1;  // in the Print menu's name dialog
static const int name_limit = 7;                              // the name holds up to 8 characters
static const int progress_blanks = 62;                        // cells the progress line blanks first
static const size_t output_chunk = 1 << 16;                   // laid-out bytes collected before each write

// Where the bytes of a run go.
static int run_destination;
static int run_file;           // the index file's handle (file runs)
static bool run_write_failed;  // a write to the destination failed

// Writes the collected bytes to the run's destination and empties them.
static void emit(std::string& bytes) {
    if (bytes.empty()) return;
    int result = run_destination == destination_file ? text_write_raw(run_file, bytes)
                                                     : printer_write(bytes.data(), bytes.size());
    if (result != 0) run_write_failed = true;
    bytes.clear();
}

// "Cannot write file %s !" with the path as the screen shows it, shortened to fit row 25.
static std::string cannot_write_message(const std::string& path) {
    return "Cannot write file " + shortened_from_left(cp437_from_utf8(path), error_path_width) + " !";
}

// The progress line on row 25: "Working..." and then one dot per Level line.
static void show_progress_line() {
    hide_pointer();
    console_window(1, 1, screen_columns, screen_rows);
    console_goto(1, screen_rows);
    console_background(colour_light_grey);
    console_text_colour(colour_black);
    console_write(std::string(progress_blanks, ' ') + "\r");
    console_write("Working...");
    show_pointer();
    console_present();
}

static void show_progress_dot() {
    hide_pointer();
    console_put('.');
    show_pointer();
    console_present();
}

index_run_result write_spell_index(int destination, const std::string& proposed_name) {
    std::string path;
    if (destination == destination_file) {
        line_input(colour_light_grey, colour_black, name_field_column, name_field_row, proposed_name, name_limit);
        if (input_result == cancel_marker) return {};
        path = index_dir + input_result + (layout_document == 1 ? ".DOC" : ".TXT");
    }

    int database = text_open_read(database_path);
    if (database < 0) {
        show_error(59, "Cannot open file KVSPELLS.TXT !");
        return {};
    }
    run_destination = destination;
    run_write_failed = false;
    if (destination == destination_file) {
        // An empty name would make a file of the extension alone, which DOS cannot create either;
        // a name of other characters than the field's could lead out of the folder. The index is
        // written beside its final name and takes that name only once complete.
        run_file = name_accepted(input_result) ? text_open_replace(path) : -1;
        if (run_file < 0) {
            show_error(57, cannot_write_message(path));
            text_close(database);
            return {};
        }
    } else if (printer_open() != 0) {
        show_error(53, "Printer not ready !");
        text_close(database);
        return {};
    }

    index_options options;
    options.document = layout_document == 1;
    options.two_columns = layout_two_columns == 1;
    options.underline = layout_underline == 1;
    options.crlf = destination == destination_file;  // the layout writes a file's 13 10 itself
    std::string out;
    out.reserve(output_chunk + 2 * database_line_limit);
    layout_title(options, class_name, destination == destination_printer && class_unnamed == 1, out);
    show_progress_line();

    index_layout_state state = layout_start(sphere_code);
    std::string_view line;
    while (text_read_line_view(database, line, database_line_limit) == 0) {
        int levels_before = state.level_count;
        layout_line(line, options, state, out);
        if (state.level_count != levels_before) show_progress_dot();
        if (out.size() >= output_chunk) emit(out);
    }
    layout_end(options, state, out);
    emit(out);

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
        if (destination == destination_file) show_error(57, cannot_write_message(path));
        else show_error(53, "Printer not ready !");
        return {};
    }
    return {true, destination == destination_file ? dos_resolve_path(path) : ""};
}
