// SPDX-License-Identifier: MIT
// kvpriest, the launcher on the PATH: checks the command line, sets up the user's own installation
// folder (SPECIALT, KORVALEN and DATA with a copy of the shipped spell database) and replaces
// itself with the program started there, forking nothing on the way. The program, the shipped
// database and the page for the browser are found relative to the launcher's own real folder, so
// that an installation can be moved anywhere and reached through symbolic links.
//
// Written in C against the C library alone: it runs before every start of the program, and a
// program that loads the C++ library starts about a millisecond later. For the same reason it
// keeps a small option parser of its own instead of the shared one (src/platform/command_line.*,
// which is C++), and it is linked statically where it can be (cmake/install.cmake).
#define _GNU_SOURCE
#include "build_features.h"
#include "version.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static const char no_home[] = "HOME is not set: set KVPRIEST_HOME to the folder to use";
static const char default_hint[] = " (set KVPRIEST_HOME to use another folder)";

// What the command line asked for: the first of --help, --version, --folder and --web decides.
enum answer_kind { ANSWER_NONE, ANSWER_HELP, ANSWER_VERSION, ANSWER_FOLDER, ANSWER_WEB };

static void out_of_memory(void) {
    static const char message[] = "kvpriest: out of memory\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

// The launcher's state. Every string it makes lives until it ends, by exec or exit, within a
// millisecond: each is kept here, so that none is lost (and a leak checker sees none).
static struct {
    bool pause_after;
    // The signal (SIGHUP, SIGINT, SIGTERM) that arrived while the program ran under --pause-after,
    // and the program's process, which is sent SIGHUP and SIGTERM on.
    volatile sig_atomic_t ending_signal;
    volatile pid_t child_pid;
    void** kept;
    size_t kept_count, kept_capacity;
} launcher;

// Keeps a block from malloc (NULL passes through) and gives it back.
static void* keep(void* block) {
    if (!block) return NULL;
    if (launcher.kept_count == launcher.kept_capacity) {
        size_t capacity = launcher.kept_capacity ? launcher.kept_capacity * 2 : 64;
        void** blocks = realloc(launcher.kept, capacity * sizeof *blocks);
        if (!blocks) out_of_memory();
        launcher.kept = blocks;
        launcher.kept_capacity = capacity;
    }
    launcher.kept[launcher.kept_count++] = block;
    return block;
}

// A new string joining the strings given, up to a NULL.
static char* join(const char* first, ...) {
    va_list list;
    size_t length = 0;
    va_start(list, first);
    for (const char* part = first; part; part = va_arg(list, const char*)) length += strlen(part);
    va_end(list);
    char* out = keep(malloc(length + 1));
    if (!out) out_of_memory();
    char* at = out;
    va_start(list, first);
    for (const char* part = first; part; part = va_arg(list, const char*)) {
        size_t n = strlen(part);
        memcpy(at, part, n);
        at += n;
    }
    va_end(list);
    *at = '\0';
    return out;
}

// The first `length` bytes of a string, as a new one.
static char* join_start(const char* text, size_t length) {
    char* out = keep(strndup(text, length));
    if (!out) out_of_memory();
    return out;
}

static const char* env_value(const char* value) { return value && *value ? value : NULL; }

// The whole buffer to a descriptor: 0, or the negative errno of the write that failed.
static int write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        data += n;
        length -= (size_t)n;
    }
    return 0;
}

static void write_text(int fd, const char* text) { (void)write_all(fd, text, strlen(text)); }

// Whether the locale's character set is UTF-8, by the name the locale variables give.
static bool locale_is_utf8(void) {
    const char* name = env_value(getenv("LC_ALL"));
    if (!name) name = env_value(getenv("LC_CTYPE"));
    if (!name) name = env_value(getenv("LANG"));
    if (!name) return false;
    for (const char* at = name; *at; ++at)
        if (strncasecmp(at, "utf-8", 5) == 0 || strncasecmp(at, "utf8", 4) == 0) return true;
    return false;
}

// Whether the text is well-formed UTF-8: shortest forms, Unicode's code points, no surrogates.
static bool valid_utf8(const unsigned char* text) {
    while (*text) {
        unsigned byte = *text, codepoint, length;
        if (byte < 0x80) {
            ++text;
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xDF) length = 2, codepoint = byte & 0x1F;
        else if (byte >= 0xE0 && byte <= 0xEF) length = 3, codepoint = byte & 0x0F;
        else if (byte >= 0xF0 && byte <= 0xF4) length = 4, codepoint = byte & 0x07;
        else return false;
        for (unsigned i = 1; i < length; ++i) {
            if ((text[i] & 0xC0) != 0x80) return false;
            codepoint = (codepoint << 6) | (text[i] & 0x3F);
        }
        static const unsigned smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (codepoint < smallest[length] || codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint < 0xE000))
            return false;
        text += length;
    }
    return true;
}

// A message as the terminal may safely show it: control characters (C1 too) as "?", and where the
// locale is not UTF-8 or the text is no UTF-8, every byte above 127 as well, as the program shows
// file names.
static char* safe_text(const char* text) {
    const unsigned char* in = (const unsigned char*)text;
    bool utf8 = locale_is_utf8() && valid_utf8(in);
    char* out = join(text, NULL);
    size_t length = 0;
    for (size_t i = 0; in[i]; ++i) {
        unsigned byte = in[i];
        if (utf8 && byte == 0xC2 && in[i + 1] >= 0x80 && in[i + 1] <= 0x9F) {
            out[length++] = '?';
            ++i;
        } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
            out[length++] = '?';
        } else {
            out[length++] = (char)byte;
        }
    }
    out[length] = '\0';
    return out;
}

// Started from the desktop menu (--pause-after), the window closes when the command ends: what was
// said at the end stays on the screen until the user presses Enter. A signal that ends the wait is
// left in the launcher's ending_signal.
static void pause_for_enter(void) {
    if (!launcher.pause_after || !isatty(STDIN_FILENO)) return;
    write_text(STDOUT_FILENO, "Press Enter to close this window.");
    char byte;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR && !launcher.ending_signal) continue;
        if (n <= 0 || byte == '\n') return;
    }
}

static void fail(const char* message) {
    char* line = join("kvpriest: ", safe_text(message), "\n", NULL);
    write_text(STDERR_FILENO, line);
    pause_for_enter();
    exit(1);
}

// A wrong command line: why, and where to look; exit code 2.
static void usage_error(const char* message) {
    char* text = join("kvpriest: ", safe_text(message), "\nTry 'kvpriest --help'.\n", NULL);
    write_text(STDERR_FILENO, text);
    exit(2);
}

static char* reason(int error) { return join(": ", strerror(error), NULL); }

// Writes an answer (the help, the version, a path) to standard output and ends: a failed write is
// "write error" with its reason, exit 1; a reader that went away ends the launcher quietly, as the
// broken pipe ends the standard tools.
static void answer_text(const char* text) {
    int status = write_all(STDOUT_FILENO, text, strlen(text));
    if (status == 0) exit(0);
    if (status == -EPIPE) {
        signal(SIGPIPE, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigprocmask(SIG_UNBLOCK, &set, NULL);
        raise(SIGPIPE);
        exit(141);
    }
    fail(join("write error", reason(-status), NULL));
}

// The folder the launcher was started in, as the shell names it: $PWD where it is that folder (it
// may reach it through a symbolic link), else its real path; NULL when neither can be had.
static char* start_folder(void) {
    const char* pwd = getenv("PWD");
    struct stat named, current;
    if (pwd && pwd[0] == '/' && stat(pwd, &named) == 0 && stat(".", &current) == 0 && named.st_dev == current.st_dev &&
        named.st_ino == current.st_ino)
        return join(pwd, NULL);
    return keep(getcwd(NULL, 0));
}

// The user's installation folder: $KVPRIEST_HOME when it is set, else $XDG_DATA_HOME/kvpriest when
// that is an absolute path, else ~/.local/share/kvpriest; NULL when there is no folder to use.
// *hint is what the messages about the default folders add.
static char* resolve_home(const char** hint) {
    const char* chosen = env_value(getenv("KVPRIEST_HOME"));
    *hint = "";
    if (chosen) return join(chosen, NULL);
    *hint = default_hint;
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return join(xdg, "/kvpriest", NULL);
    const char* home = env_value(getenv("HOME"));
    return home ? join(home, "/.local/share/kvpriest", NULL) : NULL;
}

// The user folder as an absolute path; NULL when it is relative and the start folder is unknown.
static char* absolute_home(const char* home) {
    if (home[0] == '/') return join(home, NULL);
    char* here = start_folder();
    return here ? join(here, "/", home, NULL) : NULL;
}

// The help, around the folder now in use and the build's feature lines.
static const char help_start[] =
    "Usage: kvpriest [--pause-after] [--folder | -h | --help | -V | --version | --web] [PROFILE.KVP]\n"
    "\n"
    "Defines priest classes of Korvalen and prints their spell index, full screen in the terminal.\n"
    "With a class profile named, starts with it loaded, as File > Open loads one.\n"
    "\n"
    "Starts the program in your own installation folder: $KVPRIEST_HOME when it is set, else\n"
    "$XDG_DATA_HOME/kvpriest, else ~/.local/share/kvpriest. The first start creates that folder\n"
    "with DATA/KVSPELLS.TXT (a copy of the spell database that comes with kvpriest), SPECIALT/\n"
    "(index files) and KORVALEN/ (class profiles); a later start adds a piece that is missing and\n"
    "leaves every one that is there as it is.\n"
    "\n"
    "Your folder now: ";
static const char help_middle[] =
    "\n"
    "\n"
    "  PROFILE.KVP    the class profile to start with\n"
    "  --folder       print the path of your folder alone (xdg-open \"$(kvpriest --folder)\" opens it)\n"
    "  --pause-after  when the program has something to say at its end (the files it wrote, an\n"
    "                 error), wait for Enter before the window closes (the desktop entry uses it)\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "  --web          open the spell index page in the web browser (or show its path where there\n"
    "                 is no desktop): the same index in one file that works offline\n"
    "\n";
static const char help_end[] =
    "\n"
    "Exit status: 0 after File > Exit, 1 on an error (among them no terminal, or a folder that cannot\n"
    "be created or written), 2 on a wrong argument. See kvpriest(1).\n";

static void print_help(void) {
    const char* hint;
    char* home = resolve_home(&hint);
    char* now;
    if (!home) {
        now = join("none (", no_home, ")", NULL);
    } else {
        now = absolute_home(home);
        if (!now) now = home;
        // As the shell's command substitution gives it.
        size_t length = strlen(now);
        while (length > 0 && now[length - 1] == '\n') now[--length] = '\0';
    }
    answer_text(join(help_start, now, help_middle, KVPRIEST_FEATURE_TEXT, help_end, NULL));
}

// The long option that an argument (without its value, of `length` bytes) begins, as a unique
// beginning: its name, NULL when none matches, "" when more than one does.
static const char* long_option(const char* argument, size_t length) {
    static const char* const names[] = {"help", "version", "folder", "pause-after", "web"};
    const char* matched = NULL;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (strncmp(names[i], argument + 2, length - 2) != 0 || strlen(names[i]) < length - 2) continue;
        matched = matched ? "" : names[i];
    }
    return matched;
}

static enum answer_kind answer_of(const char* name) {
    if (strcmp(name, "help") == 0) return ANSWER_HELP;
    if (strcmp(name, "version") == 0) return ANSWER_VERSION;
    if (strcmp(name, "folder") == 0) return ANSWER_FOLDER;
    return ANSWER_WEB;
}

// The folder part of a path: "a/b/" gives "a", "b" gives ".", "/b" gives "/".
static char* folder_of(const char* path) {
    char* f = join(path, NULL);
    size_t length = strlen(f);
    while (length > 1 && f[length - 1] == '/') f[--length] = '\0';
    if (strcmp(f, "/") == 0) return f;
    char* slash = strrchr(f, '/');
    if (!slash) return join(".", NULL);
    *slash = '\0';
    length = strlen(f);
    while (length > 0 && f[length - 1] == '/') f[--length] = '\0';
    if (length == 0) strcpy(f, "/");
    return f;
}

// A regular file that may be executed, by the PATH as the shell finds a command; NULL when none.
static char* find_command(const char* name) {
    const char* path = getenv("PATH");
    if (!path) path = "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const char* end = strchr(path, ':');
        size_t length = end ? (size_t)(end - path) : strlen(path);
        char* folder = length ? join_start(path, length) : join(".", NULL);
        char* candidate = join(folder, "/", name, NULL);
        struct stat info;
        if (stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && access(candidate, X_OK) == 0) return candidate;
        if (!end) return NULL;
        path = end + 1;
    }
}

// The launcher's own real folder: from /proc/self/exe, or else from how it was started.
static char* own_folder(const char* argv0) {
    char* self = NULL;
    for (size_t size = 256; !self && size <= 65536; size *= 4) {
        char* buffer = keep(malloc(size));
        if (!buffer) out_of_memory();
        ssize_t length = readlink("/proc/self/exe", buffer, size);
        if (length < 0) break;
        if ((size_t)length < size) {
            buffer[length] = '\0';
            self = buffer;
        }
    }
    if (!self) {
        char* found = strchr(argv0, '/') ? join(argv0, NULL) : find_command(argv0);
        self = found ? keep(realpath(found, NULL)) : NULL;
    }
    if (!self) fail(join("cannot find the folder of ", argv0, NULL));
    return folder_of(self);
}

// A folder given relative to the launcher's folder `here` (a real path), as a plain path.
static char* from_here(const char* here, const char* folder) {
    if (folder[0] == '/') return join(folder, NULL);
    char* base = join(here, NULL);
    while (strncmp(folder, "../", 3) == 0) {
        base = folder_of(base);
        folder += 3;
    }
    return join(strcmp(base, "/") == 0 ? "" : base, "/", folder, NULL);
}

static bool is_regular(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

static bool is_folder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of a folder named `name` in any letter case, as the program finds it: the exact name
// first, else the first entry of the folder that matches; NULL when there is none. An entry of any
// kind counts, a dangling symbolic link too.
static char* find_entry(const char* folder, const char* name) {
    char* exact = join(folder, "/", name, NULL);
    struct stat info;
    if (lstat(exact, &info) == 0) return exact;
    DIR* handle = opendir(folder);
    if (!handle) return NULL;
    char* found = NULL;
    for (struct dirent* entry; !found && (entry = readdir(handle));)
        if (entry->d_name[0] != '.' && strcasecmp(entry->d_name, name) == 0)
            found = join(folder, "/", entry->d_name, NULL);
    closedir(handle);
    return found;
}

// Makes a folder and those on the way to it, as mkdir -p does: 0, or the negative errno.
static int make_folders(const char* path) {
    char* partial = join(path, NULL);
    size_t length = strlen(partial);
    for (size_t end = 1; end <= length; ++end) {
        if (end < length && (partial[end] != '/' || partial[end - 1] == '/')) continue;
        if (end == length && partial[end - 1] == '/') break;
        char saved = partial[end];
        partial[end] = '\0';
        int status = mkdir(partial, 0777) == 0 ? 0 : -errno;
        if (status != 0 && is_folder(partial)) status = 0;
        partial[end] = saved;
        // What is there on the way and no folder fails at the next step, as "Not a directory".
        if (status == -EEXIST && end < length) status = 0;
        if (status != 0) return status;
    }
    return 0;
}

// Makes the piece `name` of the user folder unless it is there in some letter case; its path.
static char* need_folder(const char* home, const char* name) {
    char* found = find_entry(home, name);
    if (found) return found;
    found = join(home, "/", name, NULL);
    if (mkdir(found, 0777) != 0) fail(join("cannot create the folder ", found, reason(errno), NULL));
    return found;
}

// Copies a file to `to`, made anew, its mode the source's for the umask and writable by the user,
// on the disk before it is renamed: 0, or the negative errno.
static int copy_file(const char* from, const char* to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -errno;
    struct stat info;
    if (fstat(in, &info) != 0) {
        int error = errno;
        close(in);
        return -error;
    }
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (out < 0) {
        int error = errno;
        close(in);
        return -error;
    }
    mode_t mask = umask(0);
    umask(mask);
    int status = fchmod(out, ((info.st_mode & 0777) & ~mask) | S_IWUSR) == 0 ? 0 : -errno;
    static char buffer[65536];
    while (status == 0) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) status = -errno;
        if (n <= 0) break;
        status = write_all(out, buffer, (size_t)n);
    }
    if (status == 0 && fsync(out) != 0) status = -errno;
    if (close(out) != 0 && status == 0) status = -errno;
    close(in);
    return status;
}

// Sets up the user folder: made when it is not there (the folders on the way to the default one
// private, as the XDG base directory rules ask), checked for writing, and given its missing pieces.
static void set_up_home(const char* home, const char* hint, const char* shipped_dir) {
    if (!is_folder(home)) {
        mode_t mask = 0;
        if (*hint) mask = umask(077);
        int status = make_folders(home);
        if (*hint) umask(mask);
        if (status != 0) fail(join("cannot create the folder ", home, reason(-status), hint, NULL));
    }
    if (access(home, W_OK | X_OK) != 0) {
        // The system's reason, from a file the folder will not take.
        char pid[24];
        snprintf(pid, sizeof pid, "%ld", (long)getpid());
        char* probe = join(home, "/.kvpriest-probe.", pid, NULL);
        int fd = open(probe, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) fail(join("cannot write in the folder ", home, reason(errno), hint, NULL));
        close(fd);
        unlink(probe);
    }
    need_folder(home, "SPECIALT");
    need_folder(home, "KORVALEN");
    char* data = need_folder(home, "DATA");
    if (!is_folder(data) || find_entry(data, "KVSPELLS.TXT")) return;
    // Copied beside its name and renamed only when whole, so that a failed copy leaves no truncated
    // database behind to be kept by every later start.
    char* shipped = join(shipped_dir, "/DATA/KVSPELLS.TXT", NULL);
    if (!is_regular(shipped)) fail(join("cannot find the spell database ", shipped, ": re-install kvpriest", NULL));
    char pid[24];
    snprintf(pid, sizeof pid, "%ld", (long)getpid());
    char* partial = join(data, "/.KVSPELLS.TXT.", pid, NULL);
    char* whole = join(data, "/KVSPELLS.TXT", NULL);
    unlink(partial);
    int status = copy_file(shipped, partial);
    if (status == 0 && rename(partial, whole) != 0) status = -errno;
    if (status != 0) {
        unlink(partial);
        fail(join("cannot copy the spell database to ", whole, reason(-status), NULL));
    }
}

static void note_signal(int sig) {
    launcher.ending_signal = sig;
    if (launcher.child_pid > 0 && sig != SIGINT) kill(launcher.child_pid, sig);
}

// --pause-after: the program's standard error goes to a private temporary file (its name removed
// at once), shown once the program has given the terminal back, and then the window waits for
// Enter. SIGHUP and SIGTERM are passed on to the program; with one of them, or SIGINT, the
// launcher ends as the signal asks (129, 143, 130) once the program has.
static void run_and_pause(const char* program, char** arguments) {
    const char* folder = env_value(getenv("TMPDIR"));
    char* name = join(folder ? folder : "/tmp", "/kvpriest-messages.XXXXXX", NULL);
    int messages = mkostemp(name, O_CLOEXEC);
    if (messages < 0) {
        execv(program, arguments);
        fail(join("cannot start the program ", program, reason(errno), NULL));
    }
    unlink(name);

    sigset_t ending, before;
    sigemptyset(&ending);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigprocmask(SIG_BLOCK, &ending, &before);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, messages, STDERR_FILENO);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &before);
    posix_spawnattr_setsigdefault(&attributes, &ending);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int error = posix_spawn(&pid, program, &actions, &attributes, arguments, environ);
    if (error != 0) fail(join("cannot start the program ", program, reason(error), NULL));
    launcher.child_pid = pid;
    sigprocmask(SIG_SETMASK, &before, NULL);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) fail(join("cannot wait for the program", reason(errno), NULL));
    launcher.child_pid = 0;
    if (launcher.ending_signal) exit(128 + launcher.ending_signal);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    struct stat info;
    if (fstat(messages, &info) == 0 && info.st_size > 0 && lseek(messages, 0, SEEK_SET) == 0) {
        static char buffer[65536];
        ssize_t n;
        while ((n = read(messages, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR && !launcher.ending_signal))
            if (n > 0) (void)write_all(STDERR_FILENO, buffer, (size_t)n);
        if (!launcher.ending_signal) pause_for_enter();
    }
    if (launcher.ending_signal) exit(128 + launcher.ending_signal);
    exit(code);
}

int main(int argc, char** argv) {
    const char* argv0 = argc > 0 ? argv[0] : "kvpriest";
    enum answer_kind answer = ANSWER_NONE;
    bool options_end = false;
    const char* profile = NULL;

    // Every argument is checked before anything is done.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_end) {
            if (strcmp(argument, "--") == 0) {
                options_end = true;
                continue;
            }
            if (strcmp(argument, "-h") == 0) argument = "--help";
            if (strcmp(argument, "-V") == 0) argument = "--version";
            // A long option may be shortened to any beginning that is its alone.
            if (strncmp(argument, "--", 2) == 0 && argument[2]) {
                const char* equals = strchr(argument + 3, '=');
                if (equals) {
                    size_t length = (size_t)(strchr(argument, '=') - argument);
                    char* given = join_start(argument, length);
                    const char* matched = long_option(argument, length);
                    if (!matched) usage_error(join("unknown option '", given, "'", NULL));
                    if (!*matched) usage_error(join("option '", given, "' is ambiguous", NULL));
                    usage_error(join("option '--", matched, "' takes no value", NULL));
                }
                const char* matched = long_option(argument, strlen(argument));
                if (!matched) usage_error(join("unknown option '", argument, "'", NULL));
                if (!*matched) usage_error(join("option '", argument, "' is ambiguous", NULL));
                if (strcmp(matched, "pause-after") == 0) launcher.pause_after = true;
                else if (answer == ANSWER_NONE) answer = answer_of(matched);
                continue;
            }
            if (argument[0] == '-' && argument[1]) usage_error(join("unknown option '", argument, "'", NULL));
        }
        if (profile) usage_error(join("unexpected argument '", argument, "'", NULL));
        if (!*argument) usage_error("an empty profile name");
        profile = argument;
    }
    if (answer == ANSWER_HELP) print_help();
    if (answer == ANSWER_VERSION) answer_text("kvpriest " KVPRIEST_VERSION "\n");
    if (answer == ANSWER_FOLDER) {
        launcher.pause_after = false;
        const char* hint;
        char* home = resolve_home(&hint);
        if (!home) fail(no_home);
        char* path = absolute_home(home);
        if (!path) fail(join("cannot find the folder kvpriest was started in", reason(errno), NULL));
        answer_text(join(path, "\n", NULL));
    }

    // The profile, read by the program before its screen starts; what keeps it from being read is
    // said here already, before any folder is made. The program is started in the user folder: a
    // relative name is taken from here.
    if (profile) {
        if (strcmp(profile, "-") == 0) fail("-: the full-screen program reads a profile from a file only");
        struct stat info;
        if (stat(profile, &info) != 0) fail(join(profile, reason(errno), NULL));
        if (S_ISDIR(info.st_mode)) fail(join(profile, reason(EISDIR), NULL));
        if (!S_ISREG(info.st_mode)) fail(join(profile, ": not a regular file", NULL));
        if (access(profile, R_OK) != 0) fail(join(profile, reason(EACCES), NULL));
        if (profile[0] != '/') {
            char* here = start_folder();
            if (!here) fail(join("cannot find the folder kvpriest was started in", reason(errno), NULL));
            profile = join(here, "/", profile, NULL);
        }
    }

    char* here = own_folder(argv0);
    char* program_dir = from_here(here, KVPRIEST_LAUNCHER_PROGRAM_DIR);
    char* shipped_dir = from_here(here, KVPRIEST_LAUNCHER_SHIPPED_DIR);
    char* web_dir = from_here(here, KVPRIEST_LAUNCHER_WEB_DIR);

    // --web: the page in the desktop's browser, or its path where there is no desktop to show it.
    if (answer == ANSWER_WEB) {
        char* page = join(web_dir, "/kvpriest.html", NULL);
        if (!is_regular(page))
            fail(join("cannot find the page ", page, ": it is built by 'make web' (with emscripten)", NULL));
        char* opener = NULL;
        if (env_value(getenv("DISPLAY")) || env_value(getenv("WAYLAND_DISPLAY"))) opener = find_command("xdg-open");
        if (!opener) answer_text(join(page, "\n", NULL));
        char* arguments[] = {"xdg-open", page, NULL};
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, opener, NULL, NULL, arguments, environ) != 0) status = -1;
        while (status == 0 && waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) status = -1;
        if (status != 0) fail(join("xdg-open could not open ", page, NULL));
        exit(0);
    }

    char* program = join(program_dir, "/kvpriest", NULL);
    if (!is_regular(program) || access(program, X_OK) != 0)
        fail(join("cannot find the program ", program, ": re-install kvpriest", NULL));

    // The program needs a terminal, as it says itself; said here before any folder is made for it.
    const char* term = env_value(getenv("TERM"));
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !term || strcmp(term, "dumb") == 0)
        fail("no terminal: standard input and output must be a terminal (and TERM not \"dumb\").");

    const char* hint;
    char* home = resolve_home(&hint);
    if (!home) fail(no_home);
    set_up_home(home, hint, shipped_dir);

    // The program in the user folder, with $PWD naming it where the environment has one.
    char* absolute = getenv("PWD") ? absolute_home(home) : NULL;
    if (chdir(home) != 0) fail(join("cannot enter the folder ", home, reason(errno), NULL));
    if (absolute) setenv("PWD", absolute, 1);
    char* arguments[] = {program, profile ? "--" : NULL, (char*)profile, NULL};
    if (launcher.pause_after) run_and_pause(program, arguments);
    execv(program, arguments);
    fail(join("cannot start the program ", program, reason(errno), NULL));
    return 1;
}
