// SPDX-License-Identifier: MIT
// The memory backend: input from a script on a virtual clock, output kept in the cell model, the
// printer's bytes captured.
#include "platform/memory/memory_backend.h"

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/printer/printer_devices.h"

#include <algorithm>
#include <cerrno>

// Thrown by the exit service and by an exhausted script, caught by memory_run_program.
struct memory_run_end {
    bool exited;
    int code;
};

static bool attached;                             // a script is attached (a run, or a test of its own)
static bool mouse_on;                             // a mouse driver answers
static std::vector<memory_event> events;          // the script, in time order
static size_t next_event;                         // first event not delivered yet
static long clock_ms;                             // virtual time
static memory_run* current_run;                   // where snapshots and output go
static int printer_state = printer_status_ready;  // the printer's status byte
static bool printer_breaks;                       // its stream fails
static bool printer_real;                         // the platform's own printer code runs instead
static const long script_end_grace = 2000;        // a due snapshot waits at most this long for idle input
static const long idle_limit_ms = 10000;          // a run waiting on unread input ends this long after the script
static const int endless_wait_step_ms = 10;       // the virtual time an endless wait lets pass

void backend_start() {}
bool backend_mouse_attached() { return mouse_on; }
long backend_now_ms() { return clock_ms; }
void backend_bell() {}
void backend_present() {}
void backend_attend_signals() {}  // no signals reach a scripted run
void backend_enter_text_mode() {}
void backend_drop_partial_keys() {}
void backend_clear_stdout() {}

std::string screen_snapshot::text(int row, int first, int last) const {
    std::string out;
    for (int c = first; c <= last; ++c) out += static_cast<char>(char_at(c, row));
    return out;
}

screen_snapshot memory_take_snapshot(const std::string& label) {
    screen_snapshot shot;
    shot.label = label;
    shot.at = clock_ms;
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c) shot.cells.push_back(console_cell(c, r));
    shot.cursor_column = console_cursor_absolute_column();
    shot.cursor_row = console_cursor_absolute_row();
    shot.cursor_shape = console_get_cursor_shape();
    return shot;
}

// Hands over every event that is due. A snapshot is taken once the program has taken all input
// before it, so it shows the screen as the program left it after that input.
static bool deliver_due() {
    bool delivered = false;
    while (next_event < events.size() && events[next_event].at <= clock_ms) {
        const memory_event& event = events[next_event];
        if (event.kind == memory_snapshot || event.kind == memory_action) {
            bool idle = !input_keys_queued() && !input_mouse_queued();
            if (!idle && clock_ms - event.at < script_end_grace) break;
            if (event.kind == memory_action) event.action();
            else if (current_run) current_run->snapshots.push_back(memory_take_snapshot(event.label));
        } else if (event.kind == memory_key) {
            input_push_key(event.key);
            delivered = true;
        } else if (event.kind == memory_paste) {
            input_push_paste(event.label);
            delivered = true;
        } else if (mouse_on) {
            input_push_mouse(event.buttons, event.column, event.row);
            delivered = true;
        }
        ++next_event;
    }
    return delivered;
}

// A poll: due input is handed over; a poll that would wait moves the clock on by its wait, or to
// the next event if that comes sooner. An endless wait moves it on by one short step at most: its
// caller waits again when nothing came, so the run goes on as if the wait had lasted until the
// event. A wait with nothing left to come ends the run.
void backend_pump(int wait_ms) {
    if (wait_ms < 0) wait_ms = endless_wait_step_ms;
    if (!attached) {  // screen code driven without a script: time passes, nothing comes
        if (wait_ms > 0) clock_ms += wait_ms;
        return;
    }
    if (deliver_due() || wait_ms <= 0) return;
    bool more = next_event < events.size();
    bool queued = input_keys_queued() || input_mouse_queued();
    // Nothing left to come: the run ends at the program's next wait, or, when it waits with
    // input it never reads, once a generous stretch of virtual time has passed.
    long last_at = events.empty() ? 0 : events.back().at;
    if (!more && (!queued || clock_ms > last_at + idle_limit_ms)) throw memory_run_end{false, -1};
    long next_at = more ? events[next_event].at : clock_ms + wait_ms;
    if (next_at > clock_ms && next_at < clock_ms + wait_ms) clock_ms = next_at;
    else clock_ms += wait_ms;
    deliver_due();
}

void backend_stdout(const std::string& text) {
    if (current_run) current_run->standard_output += text;
}

void backend_stderr(const std::string& text) {
    if (current_run) current_run->standard_error += text;
}

void backend_exit(int code) {
    if (current_run) current_run->standard_error += platform_farewell();
    throw memory_run_end{true, code};
}

void memory_printer_setup(int status, bool stream_fails) {
    printer_state = status;
    printer_breaks = stream_fails;
    printer_real = false;
}

void memory_printer_use_real(bool real) { printer_real = real; }

int printer_status() { return printer_real ? printer_device_status() : printer_state; }

int printer_open() {
    if (printer_real) return printer_device_open();
    if (current_run) ++current_run->printer_runs;
    return 0;
}

int printer_write(const char* bytes, size_t count) {
    if (printer_real) return printer_device_write(bytes, count);
    if (printer_breaks) return -EIO;
    if (current_run) current_run->printer_bytes.append(bytes, count);
    return 0;
}

int printer_close() {
    if (printer_real) return printer_device_close();
    return printer_breaks ? -EIO : 0;
}

void memory_fail_file_reads(size_t after_bytes, int error) { text_files_fail_reads(after_bytes, error); }

void memory_backend_attach(const std::vector<memory_event>& script, bool mouse) {
    attached = true;
    mouse_on = mouse;
    events = script;
    std::stable_sort(events.begin(), events.end(),
                     [](const memory_event& a, const memory_event& b) { return a.at < b.at; });
    next_event = 0;
    clock_ms = 0;
    current_run = nullptr;
}

void memory_backend_detach() {
    attached = false;
    events.clear();
    current_run = nullptr;
}

memory_run memory_run_program(void (*program)(), const std::vector<memory_event>& script, bool mouse) {
    memory_run run;
    memory_backend_attach(script, mouse);
    current_run = &run;
    try {
        program();
        run.exited = false;
    } catch (const memory_run_end& end) {
        run.exited = end.exited;
        run.exit_code = end.code;
    }
    run.snapshots.push_back(memory_take_snapshot("end"));
    run.clock = clock_ms;
    run.bells = console_bell_count();
    memory_backend_detach();
    memory_printer_setup(printer_status_ready, false);
    memory_fail_file_reads(0, 0);
    program_start_folder_forget();  // a later test's paths are from its own folder
    return run;
}
