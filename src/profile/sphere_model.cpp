// file_stem, the conversions between sphere levels and the sphere code, and the sphere window.
#include "profile/sphere_model.h"

#include "app/shell_state.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "screen/frame.h"

const char* const minor_letters = "aefwc";
const char* const major_letters = "AEFWC";

static const int name_field_column = 18;  // the class name field in the sphere window
static const int name_field_row = 7;
static const int name_field_width = 20;

std::string file_stem(const std::string& name) {
    std::string stem = name;
    for (char& ch : stem)
        if (ch == ' ') ch = '_';
    if (stem.size() > 8) stem.resize(8);
    if (stem.size() == 8 && stem[7] == '_') stem.resize(7);
    return stem;
}

std::string proposed_file_name() {
    std::string name = file_stem(class_name);
    for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return name;
}

void sphere_code_from_flags() {
    sphere_code.clear();
    for (int sphere = 0; sphere < 5; ++sphere) {
        if (sphere_flags[sphere] == 0) continue;
        sphere_code += sphere_flags[sphere] == 1 ? minor_letters[sphere] : major_letters[sphere];
    }
}

void sphere_box_cell(int sphere, int& column, int& row) {
    column = sphere == 4 ? 25 : 2;
    row = sphere == 4 ? 1 : sphere + 1;
}

void draw_sphere_window() {
    hide_pointer();
    open_frame(1, 35, 5, 75, 13, 0);
    console_text_color(14);
    console_goto(1, 1);
    console_write("[ ] Air                [ ] Cosmos\r\n");
    console_write("[ ] Earth\r\n");
    console_write("[ ] Fire\r\n");
    console_write("[ ] Water\r\n");
    console_write("\r\n\nCharacter Class:");
    console_background(7);
    console_goto(name_field_column, name_field_row);
    console_write(std::string(name_field_width, ' '));
    console_text_color(0);
    console_goto(name_field_column, name_field_row);
    // A name longer than the field (only from a hand-made profile) shows its first 20 characters.
    console_write(class_name.substr(0, name_field_width));
    show_pointer();
}

void flags_from_sphere_code() {
    draw_sphere_window();
    hide_pointer();
    console_background(1);
    console_text_color(14);
    for (char letter : sphere_code) {
        for (int sphere = 0; sphere < 5; ++sphere) {
            if (letter == minor_letters[sphere]) sphere_flags[sphere] = 1;
            else if (letter == major_letters[sphere]) sphere_flags[sphere] = 2;
        }
    }
    for (int sphere = 0; sphere < 5; ++sphere) {
        if (sphere_flags[sphere] == 0) continue;
        int column, row;
        sphere_box_cell(sphere, column, row);
        console_goto(column, row);
        console_put(sphere_flags[sphere] == 2 ? '+' : '-');
    }
    show_pointer();
    sphere_window_pending = 0;
}
