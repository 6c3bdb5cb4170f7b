// SPDX-License-Identifier: MIT
// The terminal backend: raw mode on the controlling terminal, the writer that sends only the cells
// that changed, the input wait in poll(), the window size (the screen without its row 24 in a
// window of 24 rows, the notice in a smaller one), and the signals that must leave the terminal as
// it was found.
#include "platform/backend.h"
#include "platform/colours.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_writer.h"
#include "platform/terminal/terminfo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static const int in_fd = 0;                  // keyboard and mouse reports
static const int out_fd = 1;                 // the display
static const size_t frame_capacity = 16384;  // room for a whole screen of glyphs, colours and moves

// Entering and leaving full-screen mode: alternate screen, autowrap, cursor, Alt as an Esc
// prefix (saved and restored), bracketed paste, and mouse reports in modes 1000, 1002 and 1006
// unless the mouse is off.
static const char enter_modes[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1036s\x1b[?1036h\x1b[?2004h";
static const char enter_mouse[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
static const char enter_clear[] = "\x1b[0m\x1b[H\x1b[2J";
static const char leave_mouse[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// On the way out the screen is cleared before the alternate screen is left: where the terminal
// has none (or ignores it), the shell's prompt still comes back on a clean screen.
static const char leave_modes[] = "\x1b[?2004l\x1b[?1036r\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[H\x1b[2J\x1b[?1049l";
static const int write_stall_ms = 10000;          // a display that takes nothing this long is given up
static const int way_out_ms = 500;                // the writes of the way out give up after this long, all together
static const int outside_text_mode_wait_ms = 10;  // an endless wait before text mode sleeps this long
static const int fewest_rows = screen_rows - 1;   // the screen without its row 24 still fits

// The backend's state: the terminal as found and as it stands, what the signal handlers tell the
// input wait, and what goes out next; the signal path uses the flags, the pipe and the sequences.
struct terminal_backend_state {
    struct termios saved_termios = {};       // the terminal's settings as found
    volatile sig_atomic_t text_mode_on = 0;  // 1 while the terminal is in our full-screen mode
    volatile sig_atomic_t continued = 0;     // SIGCONT seen: raw mode and screen to be redone
    volatile sig_atomic_t resized = 0;       // SIGWINCH seen: size to be checked
    int wake_pipe[2] = {-1, -1};             // the signal handlers wake poll() through it
    key_decoder decoder = {};                // bytes to keys and mouse reports
    int colour_count = 8;                    // from terminfo: 8 means bright colours are bold
    terminal_charset charset = {};           // UTF-8, or the line-drawing set and ASCII
    bool too_small = false;                  // the window is under 80x24: notice shown
    bool grow_asked = false;                 // the terminal was asked once to grow to 80x25
    row_layout layout = {};                  // how the screen's rows stand in the window
    terminal_front front = {};               // what the terminal shows
    bool front_forgotten = false;            // the whole screen must be sent again
    int bells_pending = 0;                   // bells sounded and not sent yet
    bool mouse_on = false;                   // a mouse driver answers: settled once at start
    std::string unsent;                      // control sequences that go out in one write with the next frame
    std::string frame;                       // the bytes of one frame, kept for its capacity
    char enter_sequence[128] = {};           // built when text mode starts, for the signal path too
    size_t enter_length = 0;                 // its bytes
    char leave_sequence[128] = {};           // the way back out, also for the signal path
    size_t leave_length = 0;                 // its bytes
    int out_flags_found = -1;                // the display's and standard error's file status flags as found,
    int err_flags_found = -1;                // put back after a write that made them non-blocking
};
static terminal_backend_state terminal;

long backend_now_ms() { return monotonic_clock_ms(); }

// Writes all of a buffer, waiting (never spinning) while the descriptor takes nothing: at most
// stall_ms since the last byte taken, and never past a deadline on the monotonic clock (-1:
// none). False when it gave up or the write failed; async-signal-safe.
static bool write_within(int fd, const char* data, size_t length, int stall_ms, long deadline) {
    write_limits limits;
    limits.stall_ms = stall_ms;
    limits.deadline_ms = deadline;
    return descriptor_write_all(fd, data, length, limits) == 0;
}

// Writes all of a buffer to a display that may be slow: a write blocks while it takes nothing,
// and a non-blocking one waits for at most write_stall_ms at a time.
static void write_all(int fd, const char* data, size_t length) { write_within(fd, data, length, write_stall_ms, -1); }

// Writes all of a buffer by a deadline, never blocking past it: the descriptor is non-blocking
// while it writes (flags are its status flags as found, put back afterwards; -1 reads them now).
// A display that stopped reading cannot hold the program's end this way. False when it gave up
// or the write failed; async-signal-safe.
static bool write_by(int fd, int flags, const char* data, size_t length, long deadline) {
    if (flags < 0) flags = fcntl(fd, F_GETFL);
    bool made_non_blocking = flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    bool written = write_within(fd, data, length, way_out_ms, deadline);
    if (made_non_blocking) fcntl(fd, F_SETFL, flags);
    return written;
}

// Appends a text to a fixed buffer.
static void append_to(char* buffer, size_t& length, size_t size, const char* text) {
    size_t more = strlen(text);
    if (length + more >= size) return;
    memcpy(buffer + length, text, more);
    length += more;
    buffer[length] = 0;
}

// The sequences into and out of full-screen mode for this terminal and this mouse setting.
static void build_sequences(bool mouse) {
    terminal.enter_length = terminal.leave_length = 0;
    append_to(terminal.enter_sequence, terminal.enter_length, sizeof terminal.enter_sequence, enter_modes);
    if (mouse) append_to(terminal.enter_sequence, terminal.enter_length, sizeof terminal.enter_sequence, enter_mouse);
    append_to(terminal.enter_sequence, terminal.enter_length, sizeof terminal.enter_sequence, enter_clear);
    if (!terminal.charset.utf8)
        append_to(terminal.enter_sequence, terminal.enter_length, sizeof terminal.enter_sequence,
                  terminal.charset.enable_line_drawing.c_str());
    if (mouse) append_to(terminal.leave_sequence, terminal.leave_length, sizeof terminal.leave_sequence, leave_mouse);
    append_to(terminal.leave_sequence, terminal.leave_length, sizeof terminal.leave_sequence, leave_modes);
}

// Puts the terminal back as it was found, giving up on the display at the deadline;
// async-signal-safe, so the signal handlers use it. The settings are put back at once and the
// unread input dropped after them (a wait for the output to drain could last for ever on a
// display that stopped reading).
static void restore_terminal(long deadline) {
    if (!terminal.text_mode_on) return;
    write_by(out_fd, terminal.out_flags_found, terminal.leave_sequence, terminal.leave_length, deadline);
    tcsetattr(in_fd, TCSANOW, &terminal.saved_termios);
    tcflush(in_fd, TCIFLUSH);
}

// Queues control sequences for the terminal; flush_unsent or the next frame sends them.
static void queue_output(const char* text, size_t length) { terminal.unsent.append(text, length); }

static void flush_unsent() {
    if (terminal.unsent.empty()) return;
    write_all(out_fd, terminal.unsent.data(), terminal.unsent.size());
    terminal.unsent.clear();
}

static void set_raw_mode() {
    struct termios raw = terminal.saved_termios;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_fd, TCSAFLUSH, &raw);
}

static void forget_front() {
    terminal_front_forget(terminal.front);
    terminal.front_forgotten = true;
}

// Wakes the input wait, which then does what the signal handlers noted; async-signal-safe.
static void wake_input_wait() {
    if (terminal.wake_pipe[1] < 0) return;
    char byte = 1;
    ssize_t ignored = write(terminal.wake_pipe[1], &byte, 1);
    (void)ignored;
}

// Installs a handler. The handlers that restore the terminal run with every other signal held
// back, so that the way out writes to the display once, under one deadline.
static void install_handler(int sig, void (*handler)(int)) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    bool wakes = sig == SIGWINCH || sig == SIGCONT;
    if (wakes) sigemptyset(&action.sa_mask);
    else sigfillset(&action.sa_mask);
    action.sa_flags = wakes ? SA_RESTART : 0;
    sigaction(sig, &action, nullptr);
}

// A signal that ends the program: terminal restored, child processes ended and half-written files
// removed, then the signal's own default action. Where the user or the system asked the program
// to end (SIGTERM, SIGHUP, SIGINT), the files it wrote are named as at a normal end: the lines
// were prepared when each file was noted, so only write(2) sends them.
static void ending_signal(int sig) {
    long deadline = monotonic_clock_ms() + way_out_ms;
    restore_terminal(deadline);
    terminal.text_mode_on = 0;
    if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT) {
        const std::string& farewell = platform_farewell();
        if (!farewell.empty())
            write_by(STDERR_FILENO, terminal.err_flags_found, farewell.data(), farewell.size(), deadline);
    }
    child_processes_end();
    temporary_files_remove();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Ctrl+Z from outside (job control): terminal restored while stopped, taken back afterwards.
static void stop_signal(int) {
    int saved_errno = errno;
    restore_terminal(monotonic_clock_ms() + way_out_ms);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Running again: continued after the stop, or never stopped, where no shell could continue
    // the process group (a tmux pane's own command) and the kernel discarded the stop. Either
    // way the terminal is taken back and the screen drawn again, as after SIGCONT.
    terminal.continued = 1;
    wake_input_wait();
    install_handler(SIGTSTP, stop_signal);
    errno = saved_errno;
}

static void wake_signal(int sig) {
    int saved_errno = errno;
    if (sig == SIGCONT) terminal.continued = 1;
    else terminal.resized = 1;
    wake_input_wait();
    errno = saved_errno;
}

void backend_start() {
    terminal.text_mode_on = 0;
    terminal.too_small = false;
    terminal.bells_pending = 0;
    int delay = default_esc_delay_ms;
    if (const char* env = getenv("ESCDELAY")) {
        char* end = nullptr;
        long value = strtol(env, &end, 10);
        if (end != env && value >= 0 && value <= 10000) delay = static_cast<int>(value);
    }
    decoder_init(terminal.decoder, delay);
    const char* setting = getenv("KVPRIEST_MOUSE");
    const char* term = getenv("TERM");
    terminal.mouse_on = !(setting && strcmp(setting, "0") == 0) && term && *term && strcmp(term, "dumb") != 0 &&
                        isatty(in_fd) && isatty(out_fd);
}

bool backend_mouse_attached() { return terminal.mouse_on; }

// The notice shown instead of the program's screen while the window is under 80x24.
static void show_size_notice(int columns, int rows) {
    char text[256];
    snprintf(text, sizeof text,
             "\x1b[0m\x1b[2J\x1b[H\x1b[?25lkvpriest needs a window of at least %dx%d (now %dx%d).\r\n"
             "Make the window larger, or press q or Ctrl-C to quit.",
             screen_columns, fewest_rows, columns, rows);
    queue_output(text, strlen(text));
}

// Checks the window size: the whole screen from 25 rows on, the screen without its row 24 in a
// window of 24 rows, the notice in a smaller one. Every check draws the whole screen again, so a
// change between them shows at once and in full, whatever window or menu is open.
static void check_size() {
    struct winsize size;
    memset(&size, 0, sizeof size);
    if (ioctl(out_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        terminal.too_small = false;  // size unknown: assume the window fits
        terminal.layout = row_layout::full;
        return;
    }
    bool small = size.ws_col < screen_columns || size.ws_row < fewest_rows;
    terminal.layout = size.ws_row < screen_rows ? row_layout::without_row_24 : row_layout::full;
    if (small && !terminal.grow_asked) {
        // Once, at start-up: the xterm window operation to grow to 80x25 (never to shrink a
        // side that is large enough); a terminal that does not do it ignores it.
        terminal.grow_asked = true;
        char request[32];
        snprintf(request, sizeof request, "\x1b[8;%d;%dt", size.ws_row < screen_rows ? screen_rows : size.ws_row,
                 size.ws_col < screen_columns ? screen_columns : size.ws_col);
        queue_output(request, strlen(request));
    }
    if (small) {
        show_size_notice(size.ws_col, size.ws_row);
    } else {
        queue_output("\x1b[0m\x1b[2J", 8);
    }
    terminal.too_small = small;
    forget_front();
}

void backend_enter_text_mode() {
    if (terminal.text_mode_on) return;
    const char* term = getenv("TERM");
    if (!isatty(in_fd) || !isatty(out_fd) || !term || !*term || strcmp(term, "dumb") == 0) {
        stderr_write("kvpriest: no terminal: standard input and output must be a terminal (and TERM not \"dumb\").\n");
        backend_exit(1);
    }
    terminfo_entry entry = terminfo_read(term);
    terminal.colour_count = entry.colours;
    terminal.charset = terminal_charset_for(locale_is_utf8(), entry);
    build_sequences(backend_mouse_attached());
    if (tcgetattr(in_fd, &terminal.saved_termios) != 0) {
        stderr_write("kvpriest: cannot read the terminal's settings.\n");
        backend_exit(1);
    }
    if (terminal.wake_pipe[0] < 0 && pipe2(terminal.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        terminal.wake_pipe[0] = terminal.wake_pipe[1] = -1;
    terminal.out_flags_found = fcntl(out_fd, F_GETFL);
    terminal.err_flags_found = fcntl(STDERR_FILENO, F_GETFL);
    fflush(stdout);
    terminal.text_mode_on = 1;
    // Every signal whose default action ends the program (SIGPIPE is ignored: a failed write).
    for (int sig :
         {SIGTERM, SIGHUP, SIGQUIT, SIGINT,    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
          SIGIO,   SIGSYS, SIGTRAP, SIGSTKFLT, SIGPWR,  SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT})
        install_handler(sig, ending_signal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_handler(sig, ending_signal);
    install_handler(SIGTSTP, stop_signal);
    install_handler(SIGCONT, wake_signal);
    install_handler(SIGWINCH, wake_signal);
    set_raw_mode();
    // The way into full-screen mode goes out with the first frame, in the same write.
    terminal.frame.reserve(frame_capacity);
    queue_output(terminal.enter_sequence, terminal.enter_length);
    forget_front();
    check_size();
}

void backend_present() {
    if (!terminal.text_mode_on) return;
    if (terminal.too_small) {
        flush_unsent();
        return;
    }
    bool changed = console_take_changes();
    if (!changed && !terminal.front_forgotten && terminal.bells_pending == 0 && terminal.unsent.empty()) return;
    terminal.front_forgotten = false;
    terminal.frame.assign(terminal.unsent);
    terminal.unsent.clear();
    terminal_render_changes(terminal.front, terminal.colour_count, terminal.charset, terminal.layout, terminal.frame);
    for (; terminal.bells_pending > 0; --terminal.bells_pending) terminal.frame += '\a';
    if (!terminal.frame.empty()) write_all(out_fd, terminal.frame.data(), terminal.frame.size());
}

static void deliver(const std::vector<decoded_input>& events) {
    for (const decoded_input& event : events) {
        if (terminal.too_small) {
            // While the notice shows, "q" or Ctrl-C ends the program; every other input is dropped.
            if (event.kind == input_key && (event.key == 'q' || event.key == 'Q' || event.key == key_ctrl_c))
                backend_exit(1);
            continue;
        }
        if (event.kind == input_key) input_push_key(event.key);
        else if (event.kind == input_paste) input_push_paste(event.text);
        else input_push_mouse(event.buttons, event.column, screen_row_of(terminal.layout, event.row));
    }
}

// Handles what the signal handlers noted: a continued program re-enters raw mode and redraws.
static void handle_wakeups() {
    char drain[64];
    while (read(terminal.wake_pipe[0], drain, sizeof drain) > 0) {}
    if (terminal.continued) {
        terminal.continued = 0;
        set_raw_mode();
        queue_output(terminal.enter_sequence, terminal.enter_length);
        check_size();
    }
    if (terminal.resized) {
        terminal.resized = 0;
        check_size();
    }
    flush_unsent();
}

void backend_attend_signals() {
    if (!terminal.text_mode_on || (!terminal.continued && !terminal.resized)) return;
    handle_wakeups();
    backend_present();
}

void backend_pump(int wait_ms) {
    if (!terminal.text_mode_on) {  // no terminal to read: time passes, nothing comes
        if (wait_ms < 0) wait_ms = outside_text_mode_wait_ms;
        if (wait_ms > 0) {
            struct timespec ts = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
            nanosleep(&ts, nullptr);
        }
        return;
    }
    // poll() blocks on the terminal and the wake pipe, timed only while the decoder holds the
    // start of a sequence (the Esc delay) or the caller has a deadline of its own.
    int timeout = wait_ms < 0 ? -1 : wait_ms;
    long deadline = decoder_deadline(terminal.decoder);
    if (deadline >= 0) {
        long left = deadline - monotonic_clock_ms();
        if (timeout < 0 || left < timeout) timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    struct pollfd fds[2] = {{in_fd, POLLIN, 0}, {terminal.wake_pipe[0], POLLIN, 0}};
    int ready = poll(fds, terminal.wake_pipe[0] >= 0 ? 2 : 1, timeout);
    std::vector<decoded_input> events;
    if (ready > 0 && terminal.wake_pipe[0] >= 0 && (fds[1].revents & POLLIN)) handle_wakeups();
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        unsigned char bytes[4096];
        for (int reads = 0; reads < 16; ++reads) {
            ssize_t got = read(in_fd, bytes, sizeof bytes);
            if (got <= 0) break;
            decoder_feed(terminal.decoder, bytes, static_cast<size_t>(got), monotonic_clock_ms(), events);
            if (got < static_cast<ssize_t>(sizeof bytes)) break;
        }
    } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        restore_terminal(monotonic_clock_ms() + way_out_ms);  // the terminal has gone away
        terminal.text_mode_on = 0;
        child_processes_end();
        temporary_files_remove();
        _exit(1);
    }
    decoder_timeout(terminal.decoder, monotonic_clock_ms(), events);
    deliver(events);
}

void backend_bell() { ++terminal.bells_pending; }

void backend_drop_partial_keys() { decoder_drop_keys(terminal.decoder); }

// The way out writes to the display and to standard error by one deadline, with every signal
// held back (they would only end the program that is ending), so that a display that stopped
// reading cannot keep the program from ending with its code.
void backend_exit(int code) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    long deadline = monotonic_clock_ms() + way_out_ms;
    if (terminal.text_mode_on)
        write_by(out_fd, terminal.out_flags_found, terminal.unsent.data(), terminal.unsent.size(), deadline);
    terminal.unsent.clear();
    restore_terminal(deadline);
    terminal.text_mode_on = 0;
    fflush(stdout);
    // What the program has to say at its end goes out once the terminal is the user's again.
    const std::string& farewell = platform_farewell();
    fflush(stderr);
    write_by(STDERR_FILENO, terminal.err_flags_found, farewell.data(), farewell.size(), deadline);
    exit(code);
}

void backend_stdout(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

void backend_stderr(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}

void backend_clear_stdout() {
    if (isatty(out_fd)) backend_stdout("\x1b[H\x1b[2J");
}
