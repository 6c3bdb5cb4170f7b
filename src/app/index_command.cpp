// run_index_command: the command line; the class (a profile, or --class and --spheres); the spell
// database (given, or found where the full-screen program would read it); the destination
// (standard output, a file replaced only once complete, or the printer); and --check. The index
// is laid out by layout_title, layout_line and layout_end and read with text_read_line_view, as
// the full-screen run does it. Only files and printer devices are used: no console, no keyboard.
#include "app/index_command.h"

#include "index/database_check.h"
#include "index/index_layout.h"
#include "index/spell_database.h"
#include "platform/platform.h"
#include "platform/printer_devices.h"
#include "profile/profile_format.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char usage_line[] = "usage: kvpriest-index [OPTIONS] {PROFILE.KVP | --class NAME --spheres CODE}\n";
const char help_text[] =
    "\n"
    "Writes the spell index of a priest class of Korvalen, byte for byte as kvpriest's To File and\n"
    "To Printer write it, without the full screen; or checks the spell database.\n"
    "\n"
    "The class:\n"
    "  PROFILE.KVP       a class profile: the class name, then the sphere code, on two lines\n"
    "  --class NAME      the class name, the title of the index\n"
    "  --spheres CODE    the sphere code: A, E, F, W, C for Air, Earth, Fire, Water, Cosmos,\n"
    "                    upper case for major access, lower case for minor access (\"Ef\")\n"
    "The layout, as the Type menu has it (ASCII Text, 1 column, Underline on unless told):\n"
    "  --document        Document, with Epson ESC/P printer codes\n"
    "  --columns 1|2     one column, or two columns of 40 characters\n"
    "  --no-underline    leaves out the underline lines of the database\n"
    "Where from and where to:\n"
    "  --database FILE   the spell database; by default DATA/KVSPELLS.TXT of the installation\n"
    "                    folder it runs in, else that of the user folder the kvpriest command uses\n"
    "  --output FILE     writes the index to FILE, which is replaced only once the index is\n"
    "                    complete; - or no --output: standard output\n"
    "  --printer         sends the printer form of the index to the printer (KVPRIEST_PRINTER)\n"
    "  --lf              ends the lines of standard output with LF instead of CR LF\n"
    "The check:\n"
    "  --check           reports every database line that the index treats otherwise than its\n"
    "                    author most likely meant; with a class, lists its spells level by level\n"
    "\n"
    "  --help            shows this text\n"
    "  --version         shows the version\n"
    "\n"
    "Exit status: 0 done (the check found nothing), 1 an error (or the check found something),\n"
    "2 a wrong command line. See kvpriest-index(1).\n";

const size_t output_chunk = 1 << 16;    // laid-out bytes collected before each write, as To File does
const int printer_ready_status = 0x90;  // selected and not busy, nothing wrong: as To Printer tests it
const size_t class_name_limit = 254;    // the longest class name a profile line can give
const char major_letters[] = "AEFWC";
const char minor_letters[] = "aefwc";
const char* const sphere_names[] = {"Air", "Earth", "Fire", "Water", "Cosmos"};

// What the command line asks for.
struct request {
    bool check = false;
    std::string profile;  // the profile operand; empty when the class is given by --class and --spheres
    bool class_given = false, spheres_given = false;
    std::string class_name, sphere_code;
    index_options options;
    bool layout_given = false;  // --document, --columns or --no-underline
    std::string layout_option;  // the first of them, for a message
    bool columns_given = false;
    bool database_given = false;
    std::string database;
    bool output_given = false;
    std::string output;  // "-" for standard output
    bool printer = false;
    bool lf = false;
};

// Where the messages and the standard output go.
struct streams {
    int out;
    int err;
};

// Writes all of the bytes; 0, or the errno value of the failed write.
int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A descriptor left non-blocking by whoever opened it: wait until it takes more.
                struct pollfd ready = {fd, POLLOUT, 0};
                poll(&ready, 1, -1);
                continue;
            }
            return errno;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
    return 0;
}

int write_all(int fd, const std::string& text) { return write_all(fd, text.data(), text.size()); }

int usage_error(const streams& io, const std::string& reason) {
    write_all(io.err, "kvpriest-index: " + reason + "\n" + usage_line);
    return index_exit_usage;
}

// One line on standard error: the file (when there is one) and what went wrong with it.
int failure(const streams& io, const std::string& file, const std::string& reason) {
    write_all(io.err, "kvpriest-index: " + (file.empty() ? "" : file + ": ") + reason + "\n");
    return index_exit_failure;
}

std::string reason_of(int error) { return std::strerror(error ? error : EIO); }

bool is_regular_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Why a file could not be opened for reading: a FIFO or a device is refused as no text file.
std::string read_failure_reason(const std::string& path, int error) {
    struct stat info;
    if (stat(dos_resolve_path(path).c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return "not a regular file";
    return reason_of(error);
}

// ---- The command line ----------------------------------------------------------------------

// The sphere code the sphere window could make: letters of the five spheres, each sphere once,
// upper case for major and lower case for minor access, in any order. "" when it is one.
std::string sphere_code_problem(const std::string& code) {
    if (code.empty())
        return "--spheres: the sphere code is empty (one letter per sphere with access: A, E, F, W, C, upper case "
               "major, lower case minor)";
    bool seen[5] = {false, false, false, false, false};
    for (char letter : code) {
        const char* major = letter ? std::strchr(major_letters, letter) : nullptr;
        const char* minor = letter ? std::strchr(minor_letters, letter) : nullptr;
        if (!major && !minor)
            return std::string("--spheres: \"") + letter +
                   "\" is no sphere letter (A, E, F, W, C: upper case major, lower case minor access)";
        int sphere = static_cast<int>(major ? major - major_letters : minor - minor_letters);
        if (seen[sphere]) return std::string("--spheres: ") + sphere_names[sphere] + " is given twice";
        seen[sphere] = true;
    }
    return "";
}

// A class name that a profile could hold: one line of at most 254 characters, neither CR (which
// text mode drops) nor Ctrl-Z (which ends the file) in it.
std::string class_name_problem(const std::string& name) {
    if (name.size() > class_name_limit)
        return "--class: a class name holds at most " + std::to_string(class_name_limit) + " characters";
    if (name.find_first_of("\n\r\x1a") != std::string::npos)
        return "--class: a class name is one line, without CR, LF or Ctrl-Z";
    return "";
}

enum parse_result { parse_run, parse_done, parse_failed };

// Reads the arguments into the request. --help and --version are answered where they stand;
// any other argument is checked as it comes, and the arguments together at the end.
parse_result parse_arguments(const std::vector<std::string>& arguments, const std::string& version, const streams& io,
                             request& r, int& status) {
    bool operands_only = false;
    int operands = 0;
    auto fail = [&](const std::string& reason) {
        status = usage_error(io, reason);
        return parse_failed;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (operands_only || argument.empty() || argument[0] != '-') {
            if (argument.empty()) return fail("an empty profile name");
            if (++operands > 1) return fail("one profile at a time (" + r.profile + ", " + argument + ")");
            r.profile = argument;
            continue;
        }
        if (argument == "--") {
            operands_only = true;
            continue;
        }
        std::string name = argument;
        std::string value;
        bool inline_value = false;
        size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            inline_value = true;
        }
        // Options with a value take it from "--name=value" or from the next argument.
        auto take_value = [&](bool& given) -> bool {
            if (given) {
                status = usage_error(io, name + " is given twice");
                return false;
            }
            given = true;
            if (inline_value) return true;
            if (i + 1 >= arguments.size()) {
                status = usage_error(io, name + " needs a value");
                return false;
            }
            value = arguments[++i];
            return true;
        };
        auto no_value = [&]() -> bool {
            if (!inline_value) return true;
            status = usage_error(io, name + " takes no value");
            return false;
        };
        auto layout = [&]() {
            if (!r.layout_given) r.layout_option = name;
            r.layout_given = true;
        };
        if (name == "--help") {
            if (!no_value()) return parse_failed;
            write_all(io.out, std::string(usage_line) + help_text);
            status = index_exit_success;
            return parse_done;
        }
        if (name == "--version") {
            if (!no_value()) return parse_failed;
            status =
                write_all(io.out, "kvpriest-index " + version + "\n") == 0 ? index_exit_success : index_exit_failure;
            return parse_done;
        }
        if (name == "--class") {
            if (!take_value(r.class_given)) return parse_failed;
            r.class_name = value;
        } else if (name == "--spheres") {
            if (!take_value(r.spheres_given)) return parse_failed;
            r.sphere_code = value;
        } else if (name == "--columns") {
            if (!take_value(r.columns_given)) return parse_failed;
            if (value != "1" && value != "2") return fail("--columns takes 1 or 2, not \"" + value + "\"");
            r.options.two_columns = value == "2";
            layout();
        } else if (name == "--database") {
            if (!take_value(r.database_given)) return parse_failed;
            if (value.empty()) return fail("--database needs a file name");
            r.database = value;
        } else if (name == "--output") {
            if (!take_value(r.output_given)) return parse_failed;
            if (value.empty()) return fail("--output needs a file name, or - for standard output");
            r.output = value;
        } else if (name == "--document") {
            if (!no_value()) return parse_failed;
            r.options.document = true;
            layout();
        } else if (name == "--no-underline") {
            if (!no_value()) return parse_failed;
            r.options.underline = false;
            layout();
        } else if (name == "--printer") {
            if (!no_value()) return parse_failed;
            r.printer = true;
        } else if (name == "--lf") {
            if (!no_value()) return parse_failed;
            r.lf = true;
        } else if (name == "--check") {
            if (!no_value()) return parse_failed;
            r.check = true;
        } else {
            return fail("unknown option " + name);
        }
    }

    // The class: a profile, or a name and a sphere code; the check alone needs none.
    bool class_by_options = r.class_given || r.spheres_given;
    if (!r.profile.empty() && class_by_options) return fail("a profile and --class or --spheres exclude each other");
    if (r.class_given && !r.spheres_given) return fail("--class needs --spheres");
    if (r.spheres_given && !r.class_given) return fail("--spheres needs --class");
    if (r.profile.empty() && !r.class_given && !r.check)
        return fail("no class: give a profile, or --class and --spheres");
    if (r.class_given) {
        std::string problem = class_name_problem(r.class_name);
        if (problem.empty()) problem = sphere_code_problem(r.sphere_code);
        if (!problem.empty()) return fail(problem);
    }
    if (r.check) {
        // The check writes its report to standard output; the index's options have no place there.
        const char* index_only = r.layout_given   ? r.layout_option.c_str()
                                 : r.printer      ? "--printer"
                                 : r.output_given ? "--output"
                                 : r.lf           ? "--lf"
                                                  : nullptr;
        if (index_only) return fail(std::string(index_only) + " is an option of the index, not of --check");
        return parse_run;
    }
    if (r.printer && r.output_given) return fail("--printer and --output exclude each other");
    if (r.printer && r.lf) return fail("--lf is for the file form: the printer form ends its lines with LF already");
    if (r.class_given && r.class_name.empty() && !r.printer)
        return fail("--class \"\": an index file needs a class name (--printer prints without a title)");
    return parse_run;
}

// ---- The spell database --------------------------------------------------------------------

// The database kvpriest would read here: DATA/KVSPELLS.TXT of the current folder when it is an
// installation folder (DATA/KVSPELLS.TXT, SPECIALT and KORVALEN in it, in any letter case), else
// that of the user folder the launcher runs the program in. Empty, with the reason, when there
// is none to name.
std::string default_database(std::string& reason) {
    std::string here = dos_resolve_path("DATA/KVSPELLS.TXT");
    if (is_regular_file(here) && is_folder(dos_resolve_path("SPECIALT")) && is_folder(dos_resolve_path("KORVALEN")))
        return here;
    std::string home;
    const char* kvpriest_home = getenv("KVPRIEST_HOME");
    const char* xdg_data_home = getenv("XDG_DATA_HOME");
    const char* user_home = getenv("HOME");
    if (kvpriest_home && *kvpriest_home) {
        home = kvpriest_home;
    } else if (xdg_data_home && xdg_data_home[0] == '/') {
        home = std::string(xdg_data_home) + "/kvpriest";
    } else if (user_home && *user_home) {
        home = std::string(user_home) + "/.local/share/kvpriest";
    } else {
        reason = "HOME is not set: set KVPRIEST_HOME to the user folder, or give --database";
        return "";
    }
    if (home.back() != '/') home += '/';
    return dos_resolve_path(home + "DATA/KVSPELLS.TXT");
}

// ---- The destination -----------------------------------------------------------------------

enum destination_kind { to_standard_output, to_file, to_printer };

struct destination {
    destination_kind kind = to_standard_output;
    int fd = -1;      // standard output
    int handle = -1;  // the replacing file
    bool failed = false;
    int error = 0;  // the errno value of the first failed write, where known
};

// Writes the collected bytes to the destination and empties them.
void emit(destination& to, std::string& bytes) {
    if (bytes.empty() || to.failed) {
        bytes.clear();
        return;
    }
    switch (to.kind) {
    case to_standard_output:
        to.error = write_all(to.fd, bytes);
        to.failed = to.error != 0;
        break;
    case to_file:
        errno = 0;
        if (text_write_raw(to.handle, bytes) != 0) {
            to.failed = true;
            to.error = errno;
        }
        break;
    case to_printer:
        if (printer_device_write(bytes.data(), bytes.size()) != 0) to.failed = true;
        break;
    }
    bytes.clear();
}

// ---- The runs ------------------------------------------------------------------------------

const char printer_not_ready[] = "Printer not ready !";

// Writes the index of the class to the destination the request names.
int write_index(const request& r, const std::string& class_name, const std::string& sphere_code,
                const std::string& database_path, const streams& io) {
    destination to;
    to.kind = r.printer ? to_printer : r.output_given && r.output != "-" ? to_file : to_standard_output;
    to.fd = io.out;
    // To Printer asks the printer first, then opens the database, then the print stream.
    if (to.kind == to_printer && printer_device_status() != printer_ready_status)
        return failure(io, "", printer_not_ready);
    int database = text_open_read(database_path);
    if (database < 0) return failure(io, database_path, read_failure_reason(database_path, errno));
    if (to.kind == to_file) {
        // Written beside its name, and renamed into place only once complete.
        struct stat info;
        std::string resolved = dos_resolve_path(r.output);
        bool special = stat(resolved.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
        errno = 0;
        to.handle = special ? -1 : text_open_replace(r.output);
        if (to.handle < 0) {
            int error = errno;
            text_close(database);
            return failure(io, r.output, special ? "not a regular file (- writes standard output)" : reason_of(error));
        }
    } else if (to.kind == to_printer && printer_device_open() != 0) {
        text_close(database);
        return failure(io, "", printer_not_ready);
    }

    // The file form ends its lines with 13 10 (or 10 with --lf), the printer form with 10.
    index_options options = r.options;
    options.crlf = to.kind != to_printer && !r.lf;
    std::string out;
    out.reserve(output_chunk + 2 * database_line_limit);
    layout_title(options, class_name, to.kind == to_printer && class_name.empty(), out);
    index_layout_state state = layout_start(sphere_code);
    std::string_view line;
    while (!to.failed && text_read_line_view(database, line, database_line_limit) == 0) {
        layout_line(line, options, state, out);
        if (out.size() >= output_chunk) emit(to, out);
    }
    layout_end(options, state, out);
    emit(to, out);
    text_close(database);

    switch (to.kind) {
    case to_standard_output:
        if (to.failed) return failure(io, "standard output", reason_of(to.error));
        return index_exit_success;
    case to_file:
        // A failed write leaves nothing under the name, and an earlier file of that name whole.
        errno = 0;
        if (text_close(to.handle) != 0 || to.failed) {
            int error = to.error ? to.error : errno;
            return failure(io, r.output, error ? reason_of(error) : "cannot be written");
        }
        return index_exit_success;
    case to_printer:
        if (printer_device_close() != 0 || to.failed) return failure(io, "", printer_not_ready);
        return index_exit_success;
    }
    return index_exit_failure;
}

// The check of the database, and with a class its listing, on standard output. The file name in
// the report is the database's path as given, or as found.
int check_spell_database(bool with_class, const std::string& class_name, const std::string& sphere_code,
                         const std::string& database_path, const streams& io) {
    // Opened once as the index opens it: what is no regular file (a FIFO would never end) is
    // refused before the check reads it.
    int database = text_open_read(database_path);
    if (database < 0) return failure(io, database_path, read_failure_reason(database_path, errno));
    text_close(database);
    database_check check = check_database(database_path);
    if (check.error) return failure(io, database_path, reason_of(check.error));
    std::string text = format_check_report(database_path, check.problems);
    if (with_class) {
        class_listing listing = list_class_spells(database_path, sphere_code);
        if (listing.error) return failure(io, database_path, reason_of(listing.error));
        text += "\n" + format_class_listing(class_name, sphere_code, listing);
    }
    int error = write_all(io.out, text);
    if (error) return failure(io, "standard output", reason_of(error));
    return check.problems.empty() ? index_exit_success : index_exit_failure;
}

}  // namespace

int run_index_command(const std::vector<std::string>& arguments, const std::string& version, int output_fd,
                      int error_fd) {
    streams io = {output_fd, error_fd};
    request r;
    int status = index_exit_success;
    if (parse_arguments(arguments, version, io, r, status) != parse_run) return status;

    std::string class_name = r.class_name, sphere_code = r.sphere_code;
    bool with_class = r.class_given || !r.profile.empty();
    if (!r.profile.empty()) {
        if (read_profile_file(r.profile, class_name, sphere_code) != 0)
            return failure(io, r.profile, read_failure_reason(r.profile, errno));
        if (sphere_code.empty()) return failure(io, r.profile, "no sphere code: the second line is empty");
        if (class_name.empty() && !r.printer && !r.check)
            return failure(io, r.profile,
                           "no class name: an index file needs one (the first line is empty; --printer prints "
                           "without a title)");
    }

    std::string database_path = r.database;
    if (!r.database_given) {
        std::string reason;
        database_path = default_database(reason);
        if (database_path.empty()) return failure(io, "", reason);
    }
    if (r.check) return check_spell_database(with_class, class_name, sphere_code, database_path, io);
    return write_index(r, class_name, sphere_code, database_path, io);
}
