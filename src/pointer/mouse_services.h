// SPDX-License-Identifier: MIT
// The mouse services every input loop uses: detection, pointer visibility, position and buttons,
// and the release wait, all built on one request to the driver; and the pointer state they share.
#pragma once

// The pointer state that every input loop shares.
struct pointer_state {
    bool mouse_present = false;  // the mouse driver answered at start-up
    int x = 0;                   // last position read, in pixels of the 640x200 grid, 8 per cell column
    int y = 0;                   // the same, 8 per cell row
    int buttons = 0;             // button state after a wait that ended with a click, else 0
};
extern pointer_state pointer;
// Gives the pointer state its start-up values: no mouse, position 0, 0, no buttons.
void reset_pointer_state();

// Button state bits.
constexpr int button_left = 1;
constexpr int button_right = 2;
constexpr int button_middle = 4;

// 0 when a driver answered, -1 when none; the pointer is hidden afterwards.
int mouse_reset();
void show_pointer();
void hide_pointer();
// Pointer position into x and y (pixels); returns the button state.
int read_pointer(int& x, int& y);
// The current state of all buttons, from the release information of one button.
int button_release_info(int button);
// Waits until no button is held (only with a mouse present).
void wait_for_release();
