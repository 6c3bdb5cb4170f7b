// SPDX-License-Identifier: MIT
// run_index_command: the command line (the option table, read by the programs' shared parser);
// the class (a profile, or --class and --spheres); the spell database (given, or found: the user
// folder's, the shipped one, the current installation folder's; a profile or database given may
// be standard input, a pipe or a FIFO); the destination (standard output, a file replaced only
// once complete, the printer, a PDF file); and --check. The index is the full-screen program's
// own run (run_index) in the Type menu's layout, so both write the same bytes, or in one of the
// exports of --format (HTML, Markdown, JSON, CSV) over the same run. Only files and printers are
// used: no console, no keyboard.
#include "cli/index_command.h"

#include "index/database_check.h"
#include "index/index_exports.h"
#include "index/index_layout.h"
#include "index/index_outputs.h"
#include "index/index_run.h"
#include "index/spell_database.h"
#include "platform/command_line.h"
#include "platform/glyphs.h"
#include "platform/platform.h"
#include "platform/printer/printer_devices.h"
#include "profile/profile_file_format.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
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
    "  PROFILE.KVP       a class profile: the class name, then the sphere code, on two lines;\n"
    "                    - reads it from standard input (a pipe or a FIFO is read as well)\n"
    "  --class NAME      the class name, the title of the index\n"
    "  --spheres CODE    the sphere code: A, E, F, W, C for Air, Earth, Fire, Water, Cosmos,\n"
    "                    upper case for major access, lower case for minor access (\"Ef\")\n"
    "The layout, as the Type menu has it (ASCII Text, 1 column, Underline on unless told):\n"
    "  --document        Document, with Epson ESC/P printer codes\n"
    "  --columns 1|2     one column, or two columns of 40 characters\n"
    "  --no-underline    leaves out the underline lines of the database\n"
    "  --format FORMAT   text (the default) or document (as --document); or the same spells as\n"
    "                    html, markdown, json or csv, for web pages, wikis, scripts, spreadsheets\n"
    "  --bom             begins the csv form with a UTF-8 byte order mark, for the spreadsheets\n"
    "                    that need one to read UTF-8\n"
    "Where from and where to:\n"
    "  --database FILE   the spell database; by default DATA/KVSPELLS.TXT of the user folder the\n"
    "                    kvpriest command uses, else the one shipped with kvpriest, else that of\n"
    "                    the installation folder it runs in; - reads it from standard input\n"
    "  --output FILE     writes the index to FILE, which is replaced only once the index is\n"
    "                    complete; - or no --output: standard output\n"
    "  --printer         sends the printer form of the index to the printer (KVPRIEST_PRINTER)\n"
    "  --pdf FILE        writes the printer form as a PDF into FILE, replaced only once complete\n"
    "  --lf              ends the lines of standard output with LF instead of CR LF\n"
    "The check:\n"
    "  --check           reports every database line that the index treats otherwise than its\n"
    "                    author most likely meant; with a class, lists its spells level by level\n"
    "\n"
    "  -h, --help        shows this text\n"
    "  -V, --version     shows the version\n"
    "\n"
    "Exit status: 0 done (the check found nothing), 1 an error (or the check found something),\n"
    "2 a wrong command line. Long options may be shortened to any unique beginning (--data).\n"
    "See kvpriest-index(1).\n";

const size_t class_name_limit = 254;  // the longest class name a profile line can give
const size_t output_piece = 1 << 16;  // report text collected before each write
// The most of a stream the check holds (it reads the database more than once): many times the
// largest database the index was made for.
const size_t stream_database_limit = size_t(64) << 20;
const char* const sphere_names[] = {"Air", "Earth", "Fire", "Water", "Cosmos"};

// What the command line asks for.
struct request {
    bool check = false;
    std::string profile;  // the profile operand; empty when the class is given by --class and --spheres
    bool class_given = false, spheres_given = false;
    std::string class_name, sphere_code;
    index_options options;
    bool columns_given = false;
    bool database_given = false;
    std::string database;
    bool output_given = false;
    std::string output;  // "-" for standard output
    bool printer = false;
    bool pdf_given = false;
    std::string pdf;  // --pdf FILE
    bool lf = false;
    bool bom = false;  // --bom: the CSV begins with a UTF-8 byte order mark
    bool format_given = false;
    index_format format = index_format::text;  // --format, or document by --document
};

using streams = program_streams;

// Writes all of the text; 0, or the errno value of the failed write.
int write_all(int fd, const std::string& text) { return -descriptor_write_all(fd, text.data(), text.size()); }

// One line on standard error: the file (when there is one) and what went wrong with it.
int failure(const streams& io, const std::string& file, const std::string& reason) {
    return program_failure(io, file, reason);
}

// A file as messages and reports name it: "-" is standard input.
std::string shown_file(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string reason_of(int error) { return std::strerror(error ? error : EIO); }

bool is_regular_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Why a file could not be opened for reading: a device or a socket is refused as no text file.
std::string read_failure_reason(const std::string& path, int error) {
    struct stat info;
    if (error == EINVAL && (path == "-" || (stat(dos_resolve_path(path).c_str(), &info) == 0 &&
                                            !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))))
        return "not a regular file, pipe or FIFO";
    if (error == EFBIG)
        return "more than " + std::to_string(stream_database_limit >> 20) +
               " MiB: the check reads a stream into memory; give it as a file";
    return reason_of(error);
}

// ---- The command line ----------------------------------------------------------------------

// The sphere code the sphere window could make: letters of the five spheres, each sphere once,
// upper case for major and lower case for minor access, in any order. "" when it is one.
std::string sphere_code_problem(const std::string& code) {
    if (code.empty())
        return "--spheres: the sphere code is empty (one letter per sphere with access: A, E, F, W, C, upper case "
               "major, lower case minor)";
    bool seen[sphere_count] = {};
    for (char letter : code) {
        const char* major = letter ? std::strchr(major_sphere_letters, letter) : nullptr;
        const char* minor = letter ? std::strchr(minor_sphere_letters, letter) : nullptr;
        if (!major && !minor)
            return std::string("--spheres: \"") + letter +
                   "\" is no sphere letter (A, E, F, W, C: upper case major, lower case minor access)";
        int sphere = static_cast<int>(major ? major - major_sphere_letters : minor - minor_sphere_letters);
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

enum class parse_result { run, done, failed };

// What an option stands for, and which the check refuses.
enum class option_id {
    help,
    version,
    class_name,
    spheres,
    document,
    columns,
    no_underline,
    format,
    bom,
    database,
    output,
    printer,
    pdf,
    lf,
    check
};
constexpr int group_any = 0;
constexpr int group_index = 1;  // an option of the index, not of --check

struct index_option {
    option_id id;
    option_entry entry;
};

// Every option of the command: its name, letter, value, and whether the check refuses it.
const index_option index_options_table[] = {
    {option_id::help, {"help", 'h', false, group_any}},
    {option_id::version, {"version", 'V', false, group_any}},
    {option_id::class_name, {"class", 0, true, group_any}},
    {option_id::spheres, {"spheres", 0, true, group_any}},
    {option_id::document, {"document", 0, false, group_index}},
    {option_id::columns, {"columns", 0, true, group_index}},
    {option_id::no_underline, {"no-underline", 0, false, group_index}},
    {option_id::format, {"format", 0, true, group_index}},
    {option_id::bom, {"bom", 0, false, group_index}},
    {option_id::database, {"database", 0, true, group_any}},
    {option_id::output, {"output", 0, true, group_index}},
    {option_id::printer, {"printer", 0, false, group_index}},
    {option_id::pdf, {"pdf", 0, true, group_index}},
    {option_id::lf, {"lf", 0, false, group_index}},
    {option_id::check, {"check", 0, false, group_any}},
};

std::vector<option_entry> option_table() {
    std::vector<option_entry> table;
    for (const index_option& option : index_options_table) table.push_back(option.entry);
    return table;
}

// What --format does not go with: another form named by --document; the printer, which takes
// the text and document forms only; two columns, which only the text, document and html forms
// lay out; --lf, for the forms whose lines end with CR LF (text, document, csv); --bom, for csv.
// "" when it goes.
std::string format_combination_problem(const request& r) {
    std::string named = std::string("--format ") + index_format_name(r.format);
    if (r.format_given && r.options.document && r.format != index_format::document)
        return "--document and " + named + " exclude each other (--document is --format document)";
    if (r.bom && r.format != index_format::csv)
        return "--bom is for --format csv, not " +
               (r.format_given ? named : std::string(r.options.document ? "the document form" : "the text form"));
    if (!is_export_format(r.format)) return "";
    if (r.printer) return "--printer prints the text or document form, not " + named;
    if (r.pdf_given) return "--pdf renders the text or document form, not " + named;
    if (r.columns_given && r.format != index_format::html)
        return "--columns is for the text, document and html forms, not " + named;
    if (r.lf && r.format != index_format::csv)
        return "--lf is for the forms whose lines end with CR LF (text, document, csv); " + named +
               " ends its lines with LF";
    return "";
}

// The printer form: to the printer, or rendered as a PDF file.
bool printer_form(const request& r) { return r.printer || r.pdf_given; }

// Reads the arguments into the request: every argument is checked first; then the first of
// --help and --version is answered, or the arguments together are checked.
parse_result parse_arguments(const std::vector<std::string>& arguments, const std::string& version,
                             const program_streams& io, request& r, int& status) {
    auto fail = [&](const std::string& reason) {
        status = usage_failure(io, reason);
        return parse_result::failed;
    };
    parsed_command_line line;
    std::string problem = parse_command_line(arguments, option_table(), line);
    if (!problem.empty()) return fail(problem);
    for (const given_option& given : line.options) {
        option_id id = index_options_table[given.entry].id;
        if (id == option_id::help) {
            status = write_answer(io, std::string(usage_line) + help_text);
            return parse_result::done;
        }
        if (id == option_id::version) {
            status = write_answer(io, "kvpriest-index " + version + "\n");
            return parse_result::done;
        }
    }
    for (const std::string& operand : line.operands) {
        if (operand.empty()) return fail("an empty profile name");
        if (!r.profile.empty()) return fail("one profile at a time (" + r.profile + ", " + operand + ")");
        r.profile = operand;
    }

    const char* first_index_option = nullptr;  // the first option of the index given, for --check
    for (const given_option& given : line.options) {
        const index_option& option = index_options_table[given.entry];
        const char* name = option.entry.name;
        std::string shown = option_name(option.entry);
        const std::string& value = given.value;
        if (option.entry.group == group_index && !first_index_option) first_index_option = name;
        // An option with a value is given once.
        auto once = [&](bool& given_before) {
            bool twice = given_before;
            given_before = true;
            return !twice;
        };
        switch (option.id) {
        case option_id::help:
        case option_id::version: break;
        case option_id::class_name:
            if (!once(r.class_given)) return fail(shown + " is given twice");
            r.class_name = value;
            break;
        case option_id::spheres:
            if (!once(r.spheres_given)) return fail(shown + " is given twice");
            r.sphere_code = value;
            break;
        case option_id::columns:
            if (!once(r.columns_given)) return fail(shown + " is given twice");
            if (value != "1" && value != "2") return fail("--columns takes 1 or 2, not \"" + value + "\"");
            r.options.two_columns = value == "2";
            break;
        case option_id::format:
            if (!once(r.format_given)) return fail(shown + " is given twice");
            if (!index_format_named(value, r.format))
                return fail("--format takes text, document, html, markdown, json or csv, not \"" + value + "\"");
            break;
        case option_id::database:
            if (!once(r.database_given)) return fail(shown + " is given twice");
            if (value.empty()) return fail("--database needs a file name, or - for standard input");
            r.database = value;
            break;
        case option_id::output:
            if (!once(r.output_given)) return fail(shown + " is given twice");
            if (value.empty()) return fail("--output needs a file name, or - for standard output");
            r.output = value;
            break;
        case option_id::pdf:
            if (!once(r.pdf_given)) return fail(shown + " is given twice");
            if (value.empty()) return fail("--pdf needs a file name");
            r.pdf = value;
            break;
        case option_id::document: r.options.document = true; break;
        case option_id::no_underline: r.options.underline = false; break;
        case option_id::bom: r.bom = true; break;
        case option_id::printer: r.printer = true; break;
        case option_id::lf: r.lf = true; break;
        case option_id::check: r.check = true; break;
        }
    }

    // The class: a profile, or a name and a sphere code; the check alone needs none.
    bool class_by_options = r.class_given || r.spheres_given;
    if (!r.profile.empty() && class_by_options) return fail("a profile and --class or --spheres exclude each other");
    if (r.class_given && !r.spheres_given) return fail("--class needs --spheres");
    if (r.spheres_given && !r.class_given) return fail("--spheres needs --class");
    if (r.profile.empty() && !r.class_given && !r.check)
        return fail("no class: give a profile, or --class and --spheres");
    if (r.profile == "-" && r.database_given && r.database == "-")
        return fail("standard input is read once: the profile and --database cannot both be -");
    if (r.class_given) {
        std::string problem = class_name_problem(r.class_name);
        if (problem.empty()) problem = sphere_code_problem(r.sphere_code);
        if (!problem.empty()) return fail(problem);
    }
    if (r.check) {
        // The check writes its report to standard output; the index's options have no place there.
        if (first_index_option)
            return fail(std::string("--") + first_index_option + " is an option of the index, not of --check");
        return parse_result::run;
    }
    std::string format_problem = format_combination_problem(r);
    if (!format_problem.empty()) return fail(format_problem);
    // --document and --format document are one choice.
    if (r.options.document) r.format = index_format::document;
    r.options.document = r.format == index_format::document;
    if (r.printer && r.output_given) return fail("--printer and --output exclude each other");
    if (r.pdf_given && r.printer) return fail("--pdf and --printer exclude each other");
    if (r.pdf_given && r.output_given) return fail("--pdf and --output exclude each other");
    if ((r.printer || r.pdf_given) && r.lf)
        return fail("--lf is for the file form: the printer form ends its lines with LF already");
    if (r.class_given && r.class_name.empty() && !printer_form(r))
        return fail("--class \"\": an index file needs a class name (--printer prints without a title)");
    return parse_result::run;
}

// ---- The spell database --------------------------------------------------------------------

// The user folder the launcher runs the program in: $KVPRIEST_HOME, else $XDG_DATA_HOME/kvpriest
// when that is absolute, else ~/.local/share/kvpriest; with a trailing slash. "" without HOME.
std::string user_folder() {
    const char* kvpriest_home = getenv("KVPRIEST_HOME");
    const char* xdg_data_home = getenv("XDG_DATA_HOME");
    const char* user_home = getenv("HOME");
    std::string home;
    if (kvpriest_home && *kvpriest_home) home = kvpriest_home;
    else if (xdg_data_home && xdg_data_home[0] == '/') home = std::string(xdg_data_home) + "/kvpriest";
    else if (user_home && *user_home) home = std::string(user_home) + "/.local/share/kvpriest";
    else return "";
    if (home.back() != '/') home += '/';
    return home;
}

const char* const database_in_folder = "DATA/KVSPELLS.TXT";
// The shipped database from the program's folder: installed (bin/), or in the build tree (bin/).
const char* const shipped_database_installed = "../share/kvpriest/DATA/KVSPELLS.TXT";
const char* const shipped_database_built = "../installation/DATA/KVSPELLS.TXT";

// The database kvpriest would read: that of the user folder the launcher runs the program in,
// when it has one; else the one shipped with kvpriest (which the launcher copies into a new user
// folder); else DATA/KVSPELLS.TXT of the current folder when it is an installation folder
// (DATA/KVSPELLS.TXT, SPECIALT and KORVALEN in it, in any letter case). Empty, with the reason,
// when there is none.
std::string default_database(std::string& reason) {
    std::string home = user_folder();
    if (!home.empty()) {
        std::string users = dos_resolve_path(home + database_in_folder);
        if (is_regular_file(users)) return users;
    }
    std::string shipped = program_relative_file({shipped_database_installed, shipped_database_built});
    if (!shipped.empty()) {
        std::string real = dos_real_path(shipped);
        return real.empty() ? shipped : real;
    }
    std::string here = dos_resolve_path(database_in_folder);
    if (is_regular_file(here) && is_folder(dos_resolve_path("SPECIALT")) && is_folder(dos_resolve_path("KORVALEN")))
        return here;
    reason = "no spell database: " +
             (home.empty() ? std::string("no user folder (HOME is not set, nor KVPRIEST_HOME)")
                           : "none in the user folder (" + home + database_in_folder + ")") +
             ", none shipped beside the program (" + shipped_database_installed +
             "), and the current folder is no installation folder; give --database";
    return "";
}

// ---- The runs ------------------------------------------------------------------------------

const char printer_not_ready[] = "Printer not ready !";
const char printer_pointer[] =
    "KVPRIEST_PRINTER chooses the printer: a device, cups:QUEUE, cups-raw:QUEUE, pdf:FILE or a plain file "
    "(see kvpriest-index(1))";

// Where the request sends the index.
enum class destination_kind { standard_output, file, printer, pdf };

destination_kind destination_of(const request& r) {
    if (r.printer) return destination_kind::printer;
    if (r.pdf_given) return destination_kind::pdf;
    if (r.output_given && r.output != "-") return destination_kind::file;
    return destination_kind::standard_output;
}

// Why the output file could not be written: a FIFO or a device is refused as no regular file.
std::string output_failure_reason(const std::string& path, int error) {
    struct stat info;
    if (error == EINVAL && stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return "not a regular file (- writes standard output)";
    return reason_of(error);
}

// "Printer not ready !", then the destination and what was wrong with it, then where the printer
// is chosen.
int printer_failure(const streams& io, const printer_destination& destination, const index_result& result) {
    std::string why = result.problem.empty() ? reason_of(result.error) : result.problem;
    // A printer that was looked for and not found has no name of its own to show.
    std::string where = destination.found && destination.kind == printer_kind::cups ? "" : destination.shown + ": ";
    write_all(io.err, std::string("kvpriest-index: ") + printer_not_ready + "\nkvpriest-index: " +
                          message_text(where + why) + "\nkvpriest-index: " + printer_pointer + "\n");
    return index_exit_failure;
}

// Why a destination that is the database is refused.
std::string output_is_database_reason(const std::string& database_path) {
    return "the spell database itself (" + database_path + "): the index is never written into the file it reads";
}

// Writes the index of the class to the destination the request names.
int write_index(const request& r, const std::string& class_name, const std::string& sphere_code,
                const std::string& database_path, const streams& io) {
    destination_kind kind = destination_of(r);
    printer_destination printer = kind == destination_kind::pdf ? printer_destination_named("pdf:" + r.pdf)
                                                                : printer_destination_from_environment();
    std::unique_ptr<index_output> output;
    switch (kind) {
    case destination_kind::standard_output: output = std::make_unique<descriptor_output>(io.out); break;
    case destination_kind::file: output = std::make_unique<replacing_file_output>(r.output); break;
    case destination_kind::printer:
    case destination_kind::pdf: output = std::make_unique<printer_output>(printer); break;
    }

    // The file form ends its lines with 13 10 (or 10 with --lf), the printer form with 10.
    index_options options = r.options;
    options.crlf = !printer_form(r) && !r.lf;
    layout_form layout(options, class_name, printer_form(r) && class_name.empty());
    std::unique_ptr<index_form> exported;
    if (is_export_format(r.format)) {
        export_request what = export_request_for(options, class_name, sphere_code, database_path);
        what.bom = r.bom;
        exported = make_export_form(r.format, what);
    }
    index_form& form = exported ? *exported : layout;
    index_request run;
    run.database_path = database_path;
    run.database_stream = r.database_given;
    run.sphere_code = sphere_code;
    run.underline = options.underline;
    index_result result = run_index(run, form, *output);

    switch (result.outcome) {
    case index_outcome::done: return index_exit_success;
    case index_outcome::database_unopened:
        return failure(io, shown_file(database_path), read_failure_reason(database_path, result.error));
    case index_outcome::database_read_failed: return failure(io, shown_file(database_path), reason_of(result.error));
    case index_outcome::output_is_database:
        return failure(io,
                       kind == destination_kind::file              ? r.output
                       : kind == destination_kind::pdf             ? r.pdf
                       : kind == destination_kind::standard_output ? "standard output"
                                                                   : printer.shown,
                       output_is_database_reason(database_path));
    case index_outcome::output_not_ready:
    case index_outcome::output_unopened:
    case index_outcome::write_failed: break;
    }
    // The destination failed; a file or PDF file of that name is left as it was.
    switch (kind) {
    case destination_kind::standard_output: return output_failure(io, result.error);
    case destination_kind::file: return failure(io, r.output, output_failure_reason(r.output, result.error));
    case destination_kind::pdf:
        return failure(io, r.pdf, result.problem.empty() ? reason_of(result.error) : result.problem);
    case destination_kind::printer: return printer_failure(io, printer, result);
    }
    return index_exit_failure;
}

// Standard output written in large pieces; the first write that fails ends the writing.
struct buffered_output {
    int fd;
    std::string pending;
    int error = 0;  // the errno value of the write that failed
    bool put(std::string_view text) {
        pending += text;
        return pending.size() < output_piece || flush();
    }
    bool flush() {
        if (error == 0 && !pending.empty()) error = write_all(fd, pending);
        pending.clear();
        return error == 0;
    }
};

// The check of the database, and with a class its listing, on standard output, each problem as it
// is found. The file name in the report is the database's path as given, or as found. A stream
// is read whole into memory first (within stream_database_limit), as the check reads the
// database more than once.
int check_spell_database(bool with_class, const std::string& class_name, const std::string& sphere_code,
                         const std::string& database_path, const streams& io) {
    std::string shown = shown_file(database_path);
    bool stream = text_path_is_stream(database_path);
    std::string bytes;
    if (stream) {
        int read = stream_read_all(database_path, bytes, stream_database_limit);
        if (read < 0) return failure(io, shown, read_failure_reason(database_path, -read));
    } else {
        // Opened once as the index opens it: what is no regular file (a device would never end)
        // is refused before the check reads it.
        int database = text_open_read(database_path);
        if (database < 0) return failure(io, shown, read_failure_reason(database_path, errno));
        text_close(database);
    }
    // The report appended to the database would be read back as it grows.
    if (!stream && descriptor_is_database(io.out, database_path))
        return failure(io, "standard output", output_is_database_reason(database_path));
    buffered_output out{io.out, ""};
    auto found = [&](const database_problem& problem) { return out.put(format_problem(shown, problem)); };
    check_result check;
    if (stream) {
        database_check all = check_database_bytes(bytes);
        check.error = all.error;
        for (const database_problem& problem : all.problems) {
            ++check.problems;
            if (!found(problem)) break;
        }
    } else {
        check = check_database_as_found(database_path, found);
    }
    if (check.error == 0 && out.error == 0) out.put(format_check_end(shown, check.problems));
    if (check.error == 0 && out.error == 0 && with_class) {
        out.put("\n");
        auto write = [&out](std::string_view text) { return out.put(text); };
        listing_result listing = stream ? write_class_listing_bytes(bytes, class_name, sphere_code, write)
                                        : write_class_listing(database_path, class_name, sphere_code, write);
        check.error = listing.error;
    }
    out.flush();
    if (check.error) return failure(io, shown, reason_of(check.error));
    if (out.error) return output_failure(io, out.error);
    return check.problems == 0 ? index_exit_success : index_exit_failure;
}

}  // namespace

int run_index_command(const std::vector<std::string>& arguments, const std::string& version, int output_fd,
                      int error_fd) {
    streams io = {"kvpriest-index", output_fd, error_fd};
    request r;
    int status = index_exit_success;
    if (parse_arguments(arguments, version, io, r, status) != parse_result::run) return status;

    std::string class_name = r.class_name, sphere_code = r.sphere_code;
    bool with_class = r.class_given || !r.profile.empty();
    if (!r.profile.empty()) {
        std::string shown = shown_file(r.profile);
        int read = read_profile_stream(r.profile, class_name, sphere_code);
        if (read != 0) return failure(io, shown, read_failure_reason(r.profile, -read));
        if (sphere_code.empty()) return failure(io, shown, "no sphere code: the second line is empty");
        if (class_name.empty() && !printer_form(r) && !r.check)
            return failure(io, shown,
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
