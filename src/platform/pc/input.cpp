// SPDX-License-Identifier: MIT
// The keyboard buffer and the mouse driver that both backends feed: DOS key bytes, the queue of
// button states with their positions, the interrupt-33h services, and pauses.
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <deque>
#include <string>

// One button state as the driver reports it, with its position in the 640x200 grid.
struct mouse_entry {
    int buttons;
    int x;
    int y;
};

static std::deque<unsigned char> key_bytes;                 // DOS key bytes not read yet
static bool pastes_accepted;                                // a name field takes pastes now
static std::string pasted;                                  // pasted text not taken yet
static const size_t pasted_limit = 4096;                    // more than any name field can hold
static const int cell_offset_bits = mouse_cell_pixels - 1;  // a position's pixels within its cell
static std::deque<mouse_entry> mouse_queue;                 // button changes not yet taken by a query
static mouse_entry mouse_now;                               // the state the last query reported
static int visibility;                                      // pointer counter: shown only at 0
static int press_count[3], release_count[3];                // per button, since the last info request
static mouse_entry last_press[3], last_release[3];          // per button, where it was last pressed and released
// The driver's limits of the pointer position, the whole grid after a reset.
static int limit_left, limit_right = mouse_grid_width - 1, limit_top, limit_bottom = mouse_grid_height - 1;
static long press_taken_at;  // clock when the current state's newest press was taken
static bool mouse_entry_ready();
static int input_wait_ms();

void input_reset() {
    key_bytes.clear();
    pastes_accepted = false;
    pasted.clear();
    mouse_queue.clear();
    mouse_now = {0, 0, 0};
    visibility = -1;
    for (int b = 0; b < 3; ++b) {
        press_count[b] = release_count[b] = 0;
        last_press[b] = last_release[b] = {0, 0, 0};
    }
    limit_left = limit_top = 0;
    limit_right = mouse_grid_width - 1;
    limit_bottom = mouse_grid_height - 1;
    press_taken_at = 0;
}

void input_push_key(int key) {
    if (key == key_extended) key = extended_key + scan_ctrl_at;  // a bare 0 would pair with the next key
    if (key >= extended_key) {
        key_bytes.push_back(key_extended);
        key_bytes.push_back(static_cast<unsigned char>(key - extended_key));
    } else {
        key_bytes.push_back(static_cast<unsigned char>(key));
    }
    // A key ends any hold of a button: a release the terminal lost (or that happened outside the
    // window) must not keep a wait for it going, nor make the held button a click again.
    mouse_entry newest = mouse_queue.empty() ? mouse_now : mouse_queue.back();
    if (newest.buttons != 0) {
        newest.buttons = 0;
        mouse_queue.push_back(newest);
    }
}

static int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// A report becomes a queue entry when it changes the buttons; motion only moves the position of
// the newest state, so a drag never floods the queue. A press or motion beyond the 80x25 screen
// (in a larger window) is dropped: it is neither a click nor a held button. A release there still
// ends the hold, at the last place on the screen, so that no button stays held.
void input_push_mouse(int buttons, int column, int row) {
    // Without a driver no one takes the queue: a report from a terminal left in a mouse mode by
    // another program would only wait there, and keep the input wait from blocking.
    if (!backend_mouse_attached()) return;
    mouse_entry entry;
    entry.buttons = buttons & 7;
    if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) {
        mouse_entry newest = mouse_queue.empty() ? mouse_now : mouse_queue.back();
        if (entry.buttons != 0 || newest.buttons == 0) return;
        column = newest.x / mouse_cell_pixels + 1;
        row = newest.y / mouse_cell_pixels + 1;
    }
    entry.x = clamp((column - 1) * mouse_cell_pixels, limit_left & ~cell_offset_bits, limit_right & ~cell_offset_bits);
    entry.y = clamp((row - 1) * mouse_cell_pixels, limit_top & ~cell_offset_bits, limit_bottom & ~cell_offset_bits);
    if (!mouse_queue.empty() && mouse_queue.back().buttons == entry.buttons) {
        mouse_queue.back() = entry;
    } else if (mouse_queue.empty() && mouse_now.buttons == entry.buttons) {
        mouse_now = entry;
    } else {
        mouse_queue.push_back(entry);
    }
}

void input_push_paste(const std::string& text) {
    if (!pastes_accepted) return;
    pasted.append(text, 0, pasted_limit - pasted.size() < text.size() ? pasted_limit - pasted.size() : text.size());
}

void paste_accept(bool accept) {
    pastes_accepted = accept;
    if (!accept) pasted.clear();
}

bool paste_waiting() { return !pasted.empty(); }

std::string paste_take() {
    std::string text;
    text.swap(pasted);
    return text;
}

void input_drop_keys() { key_bytes.clear(); }
bool input_keys_queued() { return !key_bytes.empty(); }
bool input_mouse_queued() { return !mouse_queue.empty(); }

bool key_waiting() {
    if (!key_bytes.empty()) return true;
    backend_present();
    backend_pump(input_wait_ms());
    return !key_bytes.empty();
}

int read_key() {
    while (key_bytes.empty()) {
        backend_present();
        backend_pump(backend_wait_forever);
    }
    int byte = key_bytes.front();
    key_bytes.pop_front();
    return byte;
}

void drop_waiting_keys() {
    backend_pump(0);
    key_bytes.clear();
    backend_drop_partial_keys();
}

long platform_clock_ms() { return backend_now_ms(); }

void pause_ms(int milliseconds) {
    backend_present();
    long deadline = backend_now_ms() + milliseconds;
    for (long now = backend_now_ms(); now < deadline; now = backend_now_ms())
        backend_pump(static_cast<int>(deadline - now));
}

// A press is seen as held for at least this long, even when its release came in the same read:
// loops that act on a held button (a click on another menu title while a menu is open) see it as
// a hand on a real mouse would have made them see it.
static const long minimum_hold_ms = 30;

// A held button is looked at again this often: loops that repeat while it is held (a scroll bar
// arrow) go on without new input.
static const int held_button_look_ms = 10;

// Whether the oldest queued button state may be taken now.
static bool mouse_entry_ready() {
    if (mouse_queue.empty()) return false;
    bool releases = (mouse_now.buttons & ~mouse_queue.front().buttons) != 0;
    return !releases || backend_now_ms() - press_taken_at >= minimum_hold_ms;
}

// How long a wait for a key may block when none is queued: not at all while a paste or a button
// state waits to be taken, a short while as a button is held (a queued release is held back for
// minimum_hold_ms), and otherwise until input comes (the backend wakes itself for its own
// deadlines).
static int input_wait_ms() {
    if (!pasted.empty() || mouse_entry_ready()) return 0;
    return mouse_now.buttons != 0 ? held_button_look_ms : backend_wait_forever;
}

// Takes the oldest queued button state, if any and if it may be taken yet, as the current one,
// counting presses and releases per button as the driver does. True when one was taken.
static bool take_mouse_entry() {
    if (!mouse_entry_ready()) return false;
    mouse_entry next = mouse_queue.front();
    long now = backend_now_ms();
    mouse_queue.pop_front();
    for (int b = 0; b < 3; ++b) {
        int bit = 1 << b;
        if ((next.buttons & bit) && !(mouse_now.buttons & bit)) {
            ++press_count[b];
            last_press[b] = next;
            press_taken_at = now;
        }
        if (!(next.buttons & bit) && (mouse_now.buttons & bit)) {
            ++release_count[b];
            last_release[b] = next;
        }
    }
    mouse_now = next;
    return true;
}

// Gets the newest input; with may_wait, a query about a held button that has nothing new to
// report waits a little instead of spinning.
static void refresh_mouse(bool may_wait) {
    backend_present();
    backend_pump(0);
    if (take_mouse_entry() || !may_wait || mouse_now.buttons == 0) return;
    backend_pump(10);
    take_mouse_entry();
}

void mouse_driver(int& ax, int& bx, int& cx, int& dx) {
    bool attached = backend_mouse_attached();
    switch (ax) {
    case mouse_service_reset:  // pointer hidden, defaults back
        if (!attached) {
            ax = 0;
            return;
        }
        visibility = -1;
        limit_left = limit_top = 0;
        limit_right = mouse_grid_width - 1;
        limit_bottom = mouse_grid_height - 1;
        ax = 0xFFFF;
        bx = 3;
        return;
    case mouse_service_show:
        if (attached && visibility < 0) ++visibility;
        return;
    case mouse_service_hide:
        if (attached) --visibility;
        return;
    default: break;
    }
    if (!attached) return;
    switch (ax) {
    case mouse_service_status:
        refresh_mouse(false);
        bx = mouse_now.buttons;
        cx = mouse_now.x;
        dx = mouse_now.y;
        return;
    case mouse_service_set_position:
        mouse_now.x = clamp(cx, limit_left, limit_right) & ~cell_offset_bits;
        mouse_now.y = clamp(dx, limit_top, limit_bottom) & ~cell_offset_bits;
        return;
    case mouse_service_press_info:
    case mouse_service_release_info: {
        refresh_mouse(ax == mouse_service_release_info);
        int button = clamp(bx, 0, 2);
        int* count = ax == mouse_service_press_info ? press_count : release_count;
        mouse_entry& where = ax == mouse_service_press_info ? last_press[button] : last_release[button];
        ax = mouse_now.buttons;
        bx = count[button];
        cx = where.x;
        dx = where.y;
        count[button] = 0;
        return;
    }
    case mouse_service_horizontal_limits:
        limit_left = cx < dx ? cx : dx;
        limit_right = cx < dx ? dx : cx;
        return;
    case mouse_service_vertical_limits:
        limit_top = cx < dx ? cx : dx;
        limit_bottom = cx < dx ? dx : cx;
        return;
    default:  // speed and sensitivity settings: accepted, nothing to set on a terminal
        return;
    }
}

int mouse_visibility_counter() { return visibility; }
