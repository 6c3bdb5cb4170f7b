// SPDX-License-Identifier: MIT
// write_spell_index: the full-screen side of an index run: the name prompt, the progress line
// ("Working..." and a dot per Level line), and the messages of a run that failed. The run itself
// is run_index (index_run.h), into the index file or to the printer of the platform's printer
// services, in the layout options of the Type menu, which this file owns.
#include "app/index_output_command.h"

#include "domain/name_characters.h"
#include "index/index_layout.h"
#include "index/index_outputs.h"
#include "index/index_run.h"
#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/platform.h"
#include "platform/printer/printer_devices.h"
#include "pointer/mouse_services.h"
#include "screen/desktop.h"
#include "screen/error_line.h"
#include "screen/line_input.h"

#include <cerrno>

static const int progress_blanks = 62;  // cells the progress line blanks first

index_options layout_options;

void reset_layout_options() { layout_options = index_options(); }

// The index file of a To File run, its letter case resolved as DOS names are (an INDEX.TXT
// replaces an index.txt). An empty name would make a file of the extension alone, which DOS cannot
// create either; a name of other characters than the field's could lead out of the folder: such a
// name is a file that cannot be created.
class index_file_output : public replacing_file_output {
public:
    index_file_output(const std::string& path, bool name_accepted)
        : replacing_file_output(dos_resolve_path(path)), accepted_(name_accepted) {}
    int open() override { return accepted_ ? replacing_file_output::open() : -EINVAL; }

private:
    bool accepted_;
};

// The printer of the platform's printer services: the real one on a terminal, the captured one of
// the tests. Its readiness was asked by the Print menu before the run.
class service_printer_output : public index_output {
public:
    int open() override { return printer_open(); }
    int write(std::string_view bytes) override { return printer_write(bytes.data(), bytes.size()); }
    int finish(bool complete) override {
        if (!complete) printer_device_abandon();
        return printer_close();
    }
    std::string file_path() const override { return printer_device_file_path(); }
};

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

static void show_progress(int level) {
    if (level == 0) show_progress_line();
    else show_progress_dot();
}

written_index write_spell_index(index_destination destination, const index_job& job) {
    written_index written;
    bool to_file = destination == index_destination::file;
    std::string path, name;
    if (to_file) {
        written.name_field = line_input(colour_light_grey, colour_black, index_name_column, index_name_row,
                                        job.proposed_name, file_name_limit);
        if (!written.name_field.text) return written;
        name = *written.name_field.text;
        path = job.index_dir + name + (layout_options.document ? ".DOC" : ".TXT");
    }

    index_options options = layout_options;
    options.crlf = to_file;  // the layout writes a file's 13 10 itself
    layout_form form(options, job.class_name, !to_file && job.class_unnamed);
    index_request request;
    request.database_path = job.database_path;
    request.sphere_code = job.sphere_code;
    request.underline = options.underline;
    request.between_reads = platform_attend_signals;
    index_file_output file(path, to_file && name_accepted(name));
    service_printer_output printer;
    printer_device_take_file_written();  // a file an earlier run wrote is not this run's
    bool progress_shown = false;
    index_result result =
        run_index(request, form, to_file ? static_cast<index_output&>(file) : printer, [&progress_shown](int level) {
            progress_shown = true;
            show_progress(level);
        });

    if (progress_shown) {
        hide_pointer();
        show_hint(hint_line::key_bar);
        show_pointer();
    }
    switch (result.outcome) {
    case index_outcome::done:
        written.path = to_file ? dos_real_path(file.path()) : printer_device_take_file_written();
        written.written = !written.path.empty();
        break;
    case index_outcome::database_unopened:
    case index_outcome::database_read_failed:
        // A database that cannot be read whole is one that cannot be opened: no shorter index
        // takes the place of an earlier one.
        show_error(open_error_blanks, "Cannot open file KVSPELLS.TXT !");
        break;
    case index_outcome::output_not_ready:
    case index_outcome::output_is_database:
    case index_outcome::output_unopened:
    case index_outcome::write_failed:
        // Nothing half-written is left under the index's name; a printer that failed is reported
        // as one that is not ready.
        if (to_file) show_error(write_error_blanks, cannot_write_message(path));
        else show_error(printer_error_blanks, printer_not_ready_message);
        break;
    }
    return written;
}
