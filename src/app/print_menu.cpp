// SPDX-License-Identifier: MIT
// The Print menu: the spell index To File or To Printer, and the printer's readiness test.
#include "app/files_written.h"
#include "app/index_output_command.h"
#include "app/shell.h"
#include "platform/colours.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "pointer/pointer_grid.h"
#include "profile/sphere_model.h"
#include "screen/error_line.h"
#include "screen/frame.h"
#include "screen/highlight.h"
#include "screen/input_wait.h"
#include "screen/line_input.h"

static const char print_title[] = " ~Print";
static const int print_title_column = 17;
static const int print_left = 16, print_top = 2, print_right = 30, print_bottom = 5;  // the frame
static const int name_dialog_left = 1, name_dialog_top = 12, name_dialog_right = 32, name_dialog_bottom = 14;

static const menu_item_row print_rows[] = {{row_y(3), 'F'}, {row_y(4), 'P'}};
// The menu bar from column 16 to 24, around the Print title, is the menu's own.
static const menu_clicks print_clicks = {print_rows, 2, column_x(16), column_x(24)};

bool printer_ready() { return printer_status() == printer_status_ready; }

// The index run's job: the class profile and the installation's folders.
static index_job current_job(const std::string& proposed_name) {
    index_job job;
    job.class_name = current_class.class_name;
    job.sphere_code = current_class.sphere_code;
    job.class_unnamed = current_class.class_unnamed;
    job.proposed_name = proposed_name;
    job.database_path = shell.database_path;
    job.index_dir = shell.index_dir;
    return job;
}

// The file name dialog around write_spell_index.
static void to_file_dialog() {
    hide_pointer();
    open_frame(colour_blue, name_dialog_left, name_dialog_top, name_dialog_right, name_dialog_bottom,
               under_frame::saved);
    put_highlighted(colour_yellow, colour_yellow, 1, 1, "Filename: ");
    console_background(colour_light_grey);
    console_goto(index_name_column, index_name_row);
    console_write(std::string(field_cells(file_name_limit), ' '));
    show_pointer();
    written_index written = write_spell_index(index_destination::file, current_job(proposed_file_name()));
    // An empty name accepted leaves the class unnamed, as in the other name fields.
    if (written.name_field.text && written.name_field.text->empty()) current_class.class_unnamed = true;
    if (field_chose_command(written.name_field)) take_command(written.name_field.command);
    note_file_written(written.path);
    close_name_dialog();
}

void print_menu() {
    bool file_possible = !current_class.class_unnamed && !current_class.sphere_code.empty();
    bool printer_possible = !current_class.sphere_code.empty();
    pull_down_menu menu{hint_line::print, print_title_column, print_title, print_left,
                        print_top,        print_right,        print_bottom};
    menu.items = {{2, "To ~Printer", printer_possible}, {1, "To ~File", file_possible}};
    menu.clicks = print_clicks;
    menu.choose = [&](int letter) {
        switch (letter) {
        case 'F':
            if (!file_possible) return false;
            to_file_dialog();
            return true;
        case 'P':
            if (!printer_possible) return false;
            if (!printer_ready()) show_error(printer_error_blanks, printer_not_ready_message);
            else note_file_written(write_spell_index(index_destination::printer, current_job("")).path);
            return true;
        default: return false;
        }
    };
    run_pull_down_menu(menu);
}
