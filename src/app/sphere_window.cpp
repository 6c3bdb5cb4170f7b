// SPDX-License-Identifier: MIT
// draw_sphere_window and show_sphere_access: the sphere window with its boxes, marks and class
// name field.
#include "app/sphere_window.h"

#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/platform.h"
#include "pointer/mouse_services.h"
#include "profile/sphere_model.h"
#include "screen/frame.h"

static const int frame_left = 35, frame_top = 5, frame_right = 75, frame_bottom = 13;
static const char mark_major = '+', mark_minor = '-';

// The boxes: Air, Earth, Fire and Water down the left, Cosmos at the top right.
static const int left_box_column = 2, cosmos_box_column = 25;

void sphere_box_cell(int sphere, int& column, int& row) {
    column = sphere == sphere_cosmos ? cosmos_box_column : left_box_column;
    row = sphere == sphere_cosmos ? 1 : sphere + 1;
}

void draw_sphere_window() {
    hide_pointer();
    open_frame(colour_blue, frame_left, frame_top, frame_right, frame_bottom, under_frame::not_saved);
    console_text_colour(colour_yellow);
    console_goto(1, 1);
    console_write("[ ] Air                [ ] Cosmos\r\n");
    console_write("[ ] Earth\r\n");
    console_write("[ ] Fire\r\n");
    console_write("[ ] Water\r\n");
    console_write("\r\n\nCharacter Class:");
    console_background(colour_light_grey);
    console_goto(name_field_column, name_field_row);
    console_write(std::string(name_field_width, ' '));
    console_text_colour(colour_black);
    console_goto(name_field_column, name_field_row);
    // A name longer than the field (only from a hand-made profile) shows its first 20 characters.
    console_write_glyphs(cp437_from_utf8(current_class.class_name).substr(0, name_field_width));
    show_pointer();
}

void show_sphere_access() {
    draw_sphere_window();
    hide_pointer();
    console_background(colour_blue);
    console_text_colour(colour_yellow);
    for (int sphere = 0; sphere < sphere_count; ++sphere) {
        if (current_class.sphere_flags[sphere] == sphere_access::none) continue;
        int column, row;
        sphere_box_cell(sphere, column, row);
        console_goto(column, row);
        console_put(current_class.sphere_flags[sphere] == sphere_access::major ? mark_major : mark_minor);
    }
    show_pointer();
    current_class.sphere_window_pending = false;
}
