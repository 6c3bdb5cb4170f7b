// SPDX-License-Identifier: MIT
// The PDF side of the filter: fonts through fontconfig and cairo-ft (so the real faces are
// embedded), one PDF page for each page of the model as it comes, every character on its printer
// cell.
#include "pdf/pdf_render.h"

#include "pdf/page_geometry.h"
#include "version.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* font_family = "DejaVu Sans Mono";
constexpr const char* fallback_family = "monospace";
constexpr const char* creator = "kvpriest-pdf " KVPRIEST_VERSION;
constexpr double line_height_points = points_per_inch / lines_per_inch;
constexpr double text_height_points = 11;      // the glyphs' em, top to bottom
constexpr double baseline_in_line_points = 9;  // from the top of a print line
constexpr double measuring_size = 1000;        // em size at which a face's advance is measured
constexpr int style_count = 4;

int style_index(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }

struct font_set {
    std::array<cairo_font_face_t*, style_count> faces{};
    std::array<double, style_count> advance_per_em{};  // a character's advance at an em of 1
};

void destroy_fonts(font_set& fonts) {
    for (cairo_font_face_t*& face : fonts.faces) {
        if (face != nullptr) cairo_font_face_destroy(face);
        face = nullptr;
    }
}

constexpr const char* no_monospaced_font = "no monospaced font found";
// Characters whose advances differ in any proportional face; a monospaced one gives them all one.
constexpr const char* advance_probe[] = {"i", "l", "M", "W", "0", ".", "_"};
constexpr double advance_tolerance = 1e-6;  // of the em, for rounding in the font's units

// The face fontconfig gives for the family in one style; null with `error` set when there is none
// or it says it is not monospaced.
cairo_font_face_t* load_face(bool bold, bool italic, std::string& error) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font_family));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fallback_family));
    FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    // The match carries the spacing asked for where the face itself names none, as proportional
    // faces do: only a face that names another spacing is refused here, the rest by its advances.
    FcChar8* file = nullptr;
    int spacing = FC_PROPORTIONAL;
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetInteger(match, FC_SPACING, 0, &spacing) != FcResultMatch || spacing < FC_MONO) {
        if (match != nullptr) FcPatternDestroy(match);
        error = no_monospaced_font;
        return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot load the font: ") + cairo_status_to_string(cairo_font_face_status(face));
        cairo_font_face_destroy(face);
        return nullptr;
    }
    return face;
}

// The advance of one character of a monospaced face, as a fraction of its em; 0 where the face
// cannot be measured, -1 where its characters advance by different amounts.
double measure_advance(cairo_font_face_t* face, const cairo_font_options_t* options) {
    cairo_matrix_t font_matrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&font_matrix, measuring_size, measuring_size);
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &font_matrix, &identity, options);
    double advance = 0;
    bool monospaced = true;
    for (const char* probe : advance_probe) {
        cairo_text_extents_t extents{};
        cairo_scaled_font_text_extents(scaled, probe, &extents);
        if (advance == 0) advance = extents.x_advance;
        if (std::fabs(extents.x_advance - advance) > advance_tolerance * measuring_size) monospaced = false;
    }
    bool usable = cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS && advance > 0;
    cairo_scaled_font_destroy(scaled);
    if (!usable) return 0;
    return monospaced ? advance / measuring_size : -1;
}

bool load_fonts(font_set& fonts, const cairo_font_options_t* options, std::string& error) {
    if (!FcInit()) {
        error = "fontconfig cannot start";
        return false;
    }
    for (bool italic : {false, true}) {
        for (bool bold : {false, true}) {
            int index = style_index(bold, italic);
            fonts.faces[index] = load_face(bold, italic, error);
            if (fonts.faces[index] == nullptr) return false;
            fonts.advance_per_em[index] = measure_advance(fonts.faces[index], options);
            if (fonts.advance_per_em[index] < 0) {
                error = no_monospaced_font;
                return false;
            }
            if (fonts.advance_per_em[index] == 0) {
                error = std::string("the font has no usable glyphs (") + font_family + ")";
                return false;
            }
        }
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A face at one cell width, as cairo draws it: made once for the whole PDF.
struct sized_font {
    int style;
    double cell;
    cairo_scaled_font_t* font;
};

// What a page is drawn from: the faces at the sizes the stream uses, each face's glyph of each
// character (looked up once), and the glyphs of the stretch of runs drawn next.
struct page_drawing {
    std::vector<sized_font> sized;
    std::array<std::array<unsigned long, 256>, style_count> low_glyphs{};  // characters below 256
    std::array<std::bitset<256>, style_count> low_known{};
    std::array<std::unordered_map<char32_t, unsigned long>, style_count> high_glyphs;
    std::vector<cairo_glyph_t> glyphs;
    std::string utf8;
    std::vector<cairo_text_cluster_t> clusters;
};

void release_drawing(page_drawing& drawing) {
    for (sized_font& sized : drawing.sized) cairo_scaled_font_destroy(sized.font);
    drawing.sized.clear();
}

// The face of the style stretched so that a character's advance is the cell, where it is made.
cairo_scaled_font_t* known_sized_font(const page_drawing& drawing, int style, double cell) {
    for (const sized_font& sized : drawing.sized) {
        if (sized.style == style && sized.cell == cell) return sized.font;
    }
    return nullptr;
}

// Makes it, as the context's font (which it replaces); null with the failure in `status` where
// cairo cannot.
cairo_scaled_font_t* make_sized_font(cairo_t* cr, const font_set& fonts, page_drawing& drawing, int style, double cell,
                                     cairo_status_t& status) {
    cairo_matrix_t font_matrix;
    cairo_matrix_init_scale(&font_matrix, cell / fonts.advance_per_em[style], text_height_points);
    cairo_set_font_face(cr, fonts.faces[style]);
    cairo_set_font_matrix(cr, &font_matrix);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    status = cairo_scaled_font_status(font);
    if (status != CAIRO_STATUS_SUCCESS) return nullptr;
    drawing.sized.push_back({style, cell, cairo_scaled_font_reference(font)});
    return font;
}

// The glyph of a character in the face (cairo's FreeType faces give one glyph to a character);
// false with the failure in `status` where cairo finds none.
bool glyph_of(page_drawing& drawing, cairo_scaled_font_t* font, int style, char32_t c, unsigned long& index,
              cairo_status_t& status) {
    bool low = c < 256;
    if (low && drawing.low_known[style][c]) {
        index = drawing.low_glyphs[style][c];
        return true;
    }
    if (!low) {
        auto known = drawing.high_glyphs[style].find(c);
        if (known != drawing.high_glyphs[style].end()) {
            index = known->second;
            return true;
        }
    }
    std::string utf8;
    append_utf8(utf8, c);
    cairo_glyph_t* glyphs = nullptr;
    int glyph_count = 0;
    status = cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                              &glyph_count, nullptr, nullptr, nullptr);
    if (status == CAIRO_STATUS_SUCCESS && glyph_count != 1) status = CAIRO_STATUS_INVALID_CLUSTERS;
    if (status == CAIRO_STATUS_SUCCESS) index = glyphs[0].index;
    cairo_glyph_free(glyphs);
    if (status != CAIRO_STATUS_SUCCESS) return false;
    if (low) {
        drawing.low_glyphs[style][c] = index;
        drawing.low_known[style][c] = true;
    } else {
        drawing.high_glyphs[style][c] = index;
    }
    return true;
}

// Draws the glyphs gathered, each with the character it shows (for the text a reader copies).
void show_gathered(cairo_t* cr, page_drawing& drawing) {
    if (drawing.glyphs.empty()) return;
    cairo_show_text_glyphs(cr, drawing.utf8.data(), static_cast<int>(drawing.utf8.size()), drawing.glyphs.data(),
                           static_cast<int>(drawing.glyphs.size()), drawing.clusters.data(),
                           static_cast<int>(drawing.clusters.size()), cairo_text_cluster_flags_t{});
    drawing.glyphs.clear();
    drawing.utf8.clear();
    drawing.clusters.clear();
}

// The runs of a page, each character's glyph at the left edge of its cell. The runs that follow
// one another in one face and size (the lines of a text page; the plain end of a line and the
// prefix of the next) are drawn in one call: cairo lays glyphs out one by one whatever the calls,
// so the page reads and looks as with a call for each run, at a fraction of the work.
cairo_status_t draw_runs(cairo_t* cr, const font_set& fonts, page_drawing& drawing, const printed_page& page) {
    cairo_scaled_font_t* current = nullptr;
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    for (const text_run& run : page.runs) {
        if (run.text.empty()) continue;
        int style = style_index(run.bold, run.italic);
        double cell = character_advance(run.pitch, run.double_width) * points_per_inch / units_per_inch;
        double x = column_zero_points + run.x * points_per_inch / units_per_inch;
        double y = top_margin_points + run.line * line_height_points + baseline_in_line_points;
        cairo_scaled_font_t* font = known_sized_font(drawing, style, cell);
        if (font == nullptr || font != current) {
            show_gathered(cr, drawing);
            if (font == nullptr) font = make_sized_font(cr, fonts, drawing, style, cell, status);
            if (font == nullptr) break;
            cairo_set_scaled_font(cr, font);
            current = font;
        }
        int character = 0;
        for (char32_t c : run.text) {
            unsigned long index = 0;
            if (!glyph_of(drawing, font, style, c, index, status)) break;
            std::size_t before = drawing.utf8.size();
            append_utf8(drawing.utf8, c);
            drawing.clusters.push_back({static_cast<int>(drawing.utf8.size() - before), 1});
            drawing.glyphs.push_back({index, x + character * cell, y});
            ++character;
        }
        if (status != CAIRO_STATUS_SUCCESS) break;
    }
    if (status == CAIRO_STATUS_SUCCESS) show_gathered(cr, drawing);
    drawing.glyphs.clear();
    drawing.utf8.clear();
    drawing.clusters.clear();
    return status;
}

// The PDF is drawn by cairo in pieces of `pages_per_piece` pages, each a PDF of its own in
// memory, and their objects are passed on as they come, renumbered into one document whose page
// tree has each piece's page list as a node under one root. Cairo keeps a record of every page
// of a surface until it is finished, so a fresh surface for each piece keeps the memory constant
// however long the printout; the offsets of the objects go to an unnamed temporary file, from
// which the cross-reference table is copied at the end.
constexpr int pages_per_piece = 2048;
constexpr int root_pages_object = 1;  // the document's own objects; the pieces' follow them
constexpr int catalog_object = 2;
constexpr std::size_t xref_entry_bytes = 20;
constexpr std::size_t copy_block = 65536;

// A descriptor closed when it goes.
struct owned_fd {
    int fd = -1;
    owned_fd() = default;
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() {
        if (fd >= 0) close(fd);
    }
};

// The folder of temporary files: TMPDIR, or /tmp where it is unset or empty.
const char* temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder == nullptr || *folder == '\0' ? "/tmp" : folder;
}

// An unnamed temporary file in the folder: -1 with errno set when none can be made.
int open_unnamed_temporary(const char* folder) {
    int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT && errno != EINVAL)) return fd;
    std::string name = std::string(folder) + "/kvpriest-pdf-XXXXXX";
    fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

enum class token_kind { space, comment, string, delimiter, name, word };

struct pdf_token {
    std::size_t begin;
    std::size_t end;
    token_kind kind;
};

bool is_pdf_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_pdf_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// The token at `at` in `text`; false when the text ends inside it (more is to come).
bool next_token(const std::string& text, std::size_t at, pdf_token& token) {
    std::size_t n = text.size();
    if (at >= n) return false;
    token.begin = at;
    char c = text[at];
    std::size_t i = at + 1;
    if (is_pdf_space(c)) {
        while (i < n && is_pdf_space(text[i])) ++i;
        token.kind = token_kind::space;
    } else if (c == '%') {
        while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
        if (i == n) return false;
        token.kind = token_kind::comment;
    } else if (c == '(') {
        int depth = 1;
        for (; i < n && depth > 0; ++i) {
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '(') {
                ++depth;
            } else if (text[i] == ')') {
                --depth;
            }
        }
        if (depth > 0 || i > n) return false;
        token.kind = token_kind::string;
    } else if (c == '<' || c == '>') {
        if (i == n) return false;
        if (text[i] == c) {
            ++i;
            token.kind = token_kind::delimiter;
        } else if (c == '<') {
            while (i < n && text[i] != '>') ++i;
            if (i == n) return false;
            ++i;
            token.kind = token_kind::string;
        } else {
            token.kind = token_kind::delimiter;
        }
    } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
        token.kind = token_kind::delimiter;
    } else {
        while (i < n && !is_pdf_space(text[i]) && !is_pdf_delimiter(text[i])) ++i;
        if (i == n) return false;
        token.kind = c == '/' ? token_kind::name : token_kind::word;
    }
    token.end = i;
    return true;
}

bool token_is(const std::string& text, const pdf_token& token, const char* word) {
    std::size_t length = std::strlen(word);
    return token.end - token.begin == length && text.compare(token.begin, length, word) == 0;
}

// The token's value as a non-negative integer, or -1.
long long token_integer(const std::string& text, const pdf_token& token) {
    if (token.kind != token_kind::word || token.end - token.begin > 18) return -1;
    long long value = 0;
    for (std::size_t i = token.begin; i < token.end; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// One object of a piece as cairo wrote it, its references not yet renumbered.
struct piece_object {
    long long number = 0;
    std::size_t begin = 0;         // of its first token after "obj"
    std::size_t text_end = 0;      // the end of the text to renumber: after "endobj", or "stream" and its line end
    std::size_t end = 0;           // after the object (and the length object of its stream)
    std::vector<pdf_token> words;  // its tokens but spaces and comments, up to text_end
    std::size_t length_at = 0;     // where the object with its stream's length starts, or 0
    long long length_number = 0;
    std::size_t length_begin = 0;  // of that object's first token after "obj"
};

}  // namespace

struct pdf_output {
    font_set fonts;
    page_drawing drawing;
    cairo_font_options_t* options = nullptr;
    paper_size paper{};
    const pdf_writer* write = nullptr;
    bool refused = false;  // `write` refused bytes, or the PDF failed otherwise (`problem`)
    std::string problem;   // what failed, where it was not `write`
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_status_t cairo_failure = CAIRO_STATUS_SUCCESS;
    std::string piece;  // what cairo wrote of the piece and was not yet passed on
    int piece_pages = 0;
    bool piece_header_read = false;
    bool first_piece = true;
    long long base = catalog_object;     // added to the object numbers of the piece
    long long highest = catalog_object;  // the highest object number passed on so far
    unsigned long long written = 0;      // bytes of the document passed on
    std::vector<long long> page_nodes;   // each piece's page list
    long long pages = 0;
    long long info = 0;  // the document's information dictionary (the first piece's), or 0
    owned_fd xref;
    bool finished = false;
};

namespace {

cairo_status_t write_to_piece(void* closure, const unsigned char* data, unsigned int length) {
    pdf_output* output = static_cast<pdf_output*>(closure);
    output->piece.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool emit(pdf_output& output, const char* data, std::size_t length) {
    if (output.refused) return false;
    if (!(*output.write)(reinterpret_cast<const unsigned char*>(data), length)) {
        output.refused = true;
        return false;
    }
    output.written += length;
    return true;
}

bool emit(pdf_output& output, const std::string& text) { return emit(output, text.data(), text.size()); }

// The PDF fails for a reason other than `write`; false.
bool fail_with(pdf_output& output, const std::string& problem) {
    if (output.problem.empty()) output.problem = problem;
    output.refused = true;
    return false;
}

constexpr const char* unreadable_piece = "cairo's PDF could not be read";

bool fail_with_errno(pdf_output& output, const char* what) {
    return fail_with(output, std::string(what) + ": " + std::strerror(errno));
}

// The object number `number` starts here in the document.
bool note_offset(pdf_output& output, long long number) {
    char entry[xref_entry_bytes + 1];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", output.written);
    off_t at = static_cast<off_t>(number) * static_cast<off_t>(xref_entry_bytes);
    ssize_t wrote = pwrite(output.xref.fd, entry, xref_entry_bytes, at);
    if (wrote != static_cast<ssize_t>(xref_entry_bytes)) {
        if (wrote >= 0) errno = ENOSPC;
        return fail_with_errno(output, "cannot write the temporary file");
    }
    if (number > output.highest) output.highest = number;
    return true;
}

// Splits off the object at `at` in the piece: false when it is not all there yet; `bad` when the
// bytes are no object.
bool read_object(const std::string& text, std::size_t at, piece_object& object, bool& bad) {
    object.words.clear();
    object.length_at = 0;
    pdf_token token{};
    std::size_t i = at;
    int header = 0;
    long long stream_length = -1;  // direct
    long long length_object = -1;  // or in another object
    while (true) {
        if (!next_token(text, i, token)) return false;
        i = token.end;
        if (token.kind == token_kind::space || token.kind == token_kind::comment) continue;
        if (header < 3) {
            bool fits = header == 2 ? token_is(text, token, "obj") : token_integer(text, token) >= 0;
            if (!fits) {
                bad = true;
                return false;
            }
            if (header == 0) object.number = token_integer(text, token);
            if (++header == 3) object.begin = token.end;
            continue;
        }
        if (token_is(text, token, "endobj")) {
            object.text_end = token.end;
            if (object.text_end < text.size() && text[object.text_end] == '\n') ++object.text_end;
            object.end = object.text_end;
            return true;
        }
        if (token_is(text, token, "stream")) break;
        object.words.push_back(token);
    }
    // The stream's data follows the line end after "stream"; its length is given directly or by
    // an object written after it.
    std::size_t data = token.end;
    if (data < text.size() && text[data] == '\r') ++data;
    if (data >= text.size()) return false;
    if (text[data] != '\n') {
        bad = true;
        return false;
    }
    ++data;
    object.text_end = data;
    const std::vector<pdf_token>& w = object.words;
    for (std::size_t k = 0; k + 1 < w.size(); ++k) {
        if (!token_is(text, w[k], "/Length")) continue;
        if (k + 3 < w.size() && token_is(text, w[k + 3], "R")) {
            length_object = token_integer(text, w[k + 1]);
        } else {
            stream_length = token_integer(text, w[k + 1]);
        }
        break;
    }
    static const std::string stream_end = "\nendstream\nendobj\n";
    if (stream_length >= 0) {
        std::size_t after = data + static_cast<std::size_t>(stream_length);
        if (after + stream_end.size() > text.size()) return false;
        if (text.compare(after, stream_end.size(), stream_end) != 0) {
            bad = true;
            return false;
        }
        object.end = after + stream_end.size();
        return true;
    }
    if (length_object < 0) {
        bad = true;
        return false;
    }
    // The stream ends where the length object that follows it says.
    for (std::size_t end = text.find(stream_end, data); end != std::string::npos;
         end = text.find(stream_end, end + 1)) {
        std::size_t length_at = end + stream_end.size();
        piece_object length{};
        bool length_bad = false;
        if (!read_object(text, length_at, length, length_bad)) {
            if (length_bad) continue;
            return false;
        }
        if (length.number != length_object || length.words.size() != 1 ||
            token_integer(text, length.words[0]) != static_cast<long long>(end - data))
            continue;
        object.end = length.end;
        object.length_at = length_at;
        object.length_number = length.number;
        object.length_begin = length.begin;
        return true;
    }
    return false;
}

// Passes on the object with every reference renumbered (a page list also gets its parent), but
// for the two objects left out.
bool pass_object(pdf_output& output, const piece_object& object, bool page_node, long long left_out,
                 long long also_left_out) {
    const std::string& text = output.piece;
    long long number = object.number + output.base;
    if (object.number == left_out || object.number == also_left_out) return true;
    std::string out = std::to_string(number) + " 0 obj";
    std::size_t copied = object.begin;
    const std::vector<pdf_token>& w = object.words;
    bool parent_put = !page_node;
    for (std::size_t k = 0; k < w.size(); ++k) {
        if (!parent_put && token_is(text, w[k], "<<")) {
            out.append(text, copied, w[k].end - copied);
            out += " /Parent " + std::to_string(root_pages_object) + " 0 R";
            copied = w[k].end;
            parent_put = true;
        }
        if (k + 2 < w.size() && token_is(text, w[k + 2], "R") && token_integer(text, w[k + 1]) >= 0) {
            long long target = token_integer(text, w[k]);
            if (target < 0) continue;
            out.append(text, copied, w[k].begin - copied);
            out += std::to_string(target + output.base);
            copied = w[k].end;
        }
    }
    out.append(text, copied, object.text_end - copied);
    if (!note_offset(output, number) || !emit(output, out)) return false;
    if (object.length_at == 0) return emit(output, text.data() + object.text_end, object.end - object.text_end);
    // The stream's data as it is, then the object with its length, renumbered.
    if (!emit(output, text.data() + object.text_end, object.length_at - object.text_end)) return false;
    long long length_number = object.length_number + output.base;
    return note_offset(output, length_number) && emit(output, std::to_string(length_number) + " 0 obj") &&
           emit(output, text.data() + object.length_begin, object.end - object.length_begin);
}

// The value after `key` in the words of the trailer or an object: the integer, or the number of
// the object it refers to; -1 when there is none.
long long value_of(const std::string& text, const std::vector<pdf_token>& words, const char* key) {
    for (std::size_t k = 0; k + 1 < words.size(); ++k) {
        if (token_is(text, words[k], key)) return token_integer(text, words[k + 1]);
    }
    return -1;
}

bool has_type(const std::string& text, const std::vector<pdf_token>& words, const char* type) {
    for (std::size_t k = 0; k + 1 < words.size(); ++k) {
        if (token_is(text, words[k], "/Type") && token_is(text, words[k + 1], type)) return true;
    }
    return false;
}

// Passes on the objects of the piece that cairo has written whole. At the end of the piece
// (`last`) everything must be there: its catalog is left out, and its information dictionary but
// the first piece's; its page list becomes a node of the document's.
bool pass_objects(pdf_output& output, bool last) {
    std::string& text = output.piece;
    long long catalog = -1;
    long long info = -1;
    std::size_t stop = text.size();
    if (last) {
        std::size_t trailer = text.rfind("\ntrailer");
        std::size_t xref = trailer == std::string::npos ? trailer : text.rfind("\nxref\n", trailer);
        if (xref == std::string::npos) return fail_with(output, unreadable_piece);
        std::vector<pdf_token> words;
        pdf_token token{};
        for (std::size_t i = trailer + 1; next_token(text, i, token); i = token.end) {
            if (token.kind != token_kind::space && token.kind != token_kind::comment) words.push_back(token);
        }
        catalog = value_of(text, words, "/Root");
        info = value_of(text, words, "/Info");
        stop = xref + 1;
    }
    std::size_t at = 0;
    // The header lines: the document's from the first piece, the others' left out.
    while (!output.piece_header_read && at < stop) {
        if (text[at] != '%') {
            output.piece_header_read = true;
            break;
        }
        std::size_t line = text.find('\n', at);
        if (line == std::string::npos || line >= stop) break;
        if (output.first_piece && !emit(output, text.data() + at, line + 1 - at)) return false;
        at = line + 1;
    }
    piece_object object{};
    while (output.piece_header_read && at < stop && !output.refused) {
        if (is_pdf_space(text[at])) {
            ++at;
            continue;
        }
        bool bad = false;
        if (!read_object(text, at, object, bad) || object.end > stop) {
            if (bad || last) fail_with(output, unreadable_piece);
            break;
        }
        bool page_node = has_type(text, object.words, "/Pages");
        long long left_out = info;
        if (object.number == info && output.first_piece) {
            output.info = object.number + output.base;
            left_out = -1;
        }
        if (page_node) {
            long long count = value_of(text, object.words, "/Count");
            if (count < 0) fail_with(output, unreadable_piece);
            output.pages += count;
            output.page_nodes.push_back(object.number + output.base);
        }
        if (!pass_object(output, object, page_node, catalog, left_out)) break;
        at = object.end;
    }
    text.erase(0, at);
    if (last) {
        text.clear();
        if (!output.piece_header_read) fail_with(output, unreadable_piece);
    }
    return !output.refused;
}

// The cairo status of the piece being drawn, kept once it failed.
bool piece_sound(pdf_output& output) {
    if (output.cairo_failure == CAIRO_STATUS_SUCCESS && output.cr != nullptr)
        output.cairo_failure = cairo_status(output.cr);
    return output.cairo_failure == CAIRO_STATUS_SUCCESS && !output.refused;
}

bool start_piece(pdf_output& output) {
    output.surface = cairo_pdf_surface_create_for_stream(write_to_piece, &output, output.paper.width_points,
                                                         output.paper.height_points);
    // PDF 1.4 has no object streams, which newer cairo writes from 1.5 on: the pieces are merged
    // object by object, so each object must stand on its own in the piece.
    cairo_pdf_surface_restrict_to_version(output.surface, CAIRO_PDF_VERSION_1_4);
    cairo_pdf_surface_set_metadata(output.surface, CAIRO_PDF_METADATA_CREATOR, creator);
    output.cr = cairo_create(output.surface);
    cairo_set_font_options(output.cr, output.options);
    cairo_set_source_rgb(output.cr, 0, 0, 0);
    double scale = printer_scale(output.paper);
    cairo_scale(output.cr, scale, scale);  // the transformation stays from page to page
    output.piece_pages = 0;
    output.piece_header_read = false;
    return piece_sound(output);
}

// Finishes the piece being drawn and passes on the rest of it.
bool finish_piece(pdf_output& output) {
    bool sound = piece_sound(output);
    cairo_destroy(output.cr);
    output.cr = nullptr;
    cairo_surface_finish(output.surface);
    if (sound && cairo_surface_status(output.surface) != CAIRO_STATUS_SUCCESS)
        output.cairo_failure = cairo_surface_status(output.surface);
    cairo_surface_destroy(output.surface);
    output.surface = nullptr;
    if (!piece_sound(output) || !pass_objects(output, true)) return false;
    output.first_piece = false;
    output.base = output.highest;
    return true;
}

// The document's page tree root, catalog, cross-reference table and trailer.
bool write_document_end(pdf_output& output) {
    std::string kids;
    for (long long node : output.page_nodes) kids += " " + std::to_string(node) + " 0 R";
    if (!note_offset(output, root_pages_object) ||
        !emit(output, "1 0 obj\n<< /Type /Pages\n   /Kids [" + kids + " ]\n   /Count " + std::to_string(output.pages) +
                          "\n>>\nendobj\n") ||
        !note_offset(output, catalog_object) ||
        !emit(output, "2 0 obj\n<< /Type /Catalog\n   /Pages 1 0 R\n>>\nendobj\n"))
        return false;
    unsigned long long xref_at = output.written;
    long long size = output.highest + 1;
    if (!emit(output, "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n")) return false;
    // Numbers no object took (a piece's catalog and information) are free entries.
    std::vector<char> block(copy_block);
    for (long long number = 1; number < size;) {
        std::size_t entries = std::min<long long>(size - number, block.size() / xref_entry_bytes);
        std::size_t bytes = entries * xref_entry_bytes;
        off_t from = static_cast<off_t>(number) * static_cast<off_t>(xref_entry_bytes);
        ssize_t got = pread(output.xref.fd, block.data(), bytes, from);
        if (got != static_cast<ssize_t>(bytes)) {
            if (got >= 0) errno = EIO;
            return fail_with_errno(output, "cannot read the temporary file");
        }
        for (std::size_t e = 0; e < entries; ++e) {
            char* entry = block.data() + e * xref_entry_bytes;
            if (entry[0] == '\0') std::memcpy(entry, "0000000000 65535 f \n", xref_entry_bytes);
        }
        if (!emit(output, block.data(), bytes)) return false;
        number += static_cast<long long>(entries);
    }
    std::string trailer = "trailer\n<< /Size " + std::to_string(size) + "\n   /Root 2 0 R\n";
    if (output.info > 0) trailer += "   /Info " + std::to_string(output.info) + " 0 R\n";
    trailer += ">>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return emit(output, trailer);
}

}  // namespace

void pdf_output_close::operator()(pdf_output* output) const {
    if (!output->finished) output->refused = true;  // an abandoned PDF gets no trailer
    if (output->cr != nullptr) cairo_destroy(output->cr);
    if (output->surface != nullptr) cairo_surface_destroy(output->surface);
    release_drawing(output->drawing);
    destroy_fonts(output->fonts);
    if (output->options != nullptr) cairo_font_options_destroy(output->options);
    delete output;
}

pdf_output_ptr pdf_start(const paper_size& paper, const pdf_writer& write, std::string& error) {
    pdf_output_ptr output(new pdf_output{});
    output->write = &write;
    output->paper = paper;
    output->options = cairo_font_options_create();
    cairo_font_options_set_hint_style(output->options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(output->options, CAIRO_HINT_METRICS_OFF);
    if (!load_fonts(output->fonts, output->options, error)) return nullptr;
    const char* folder = temporary_folder();
    output->xref.fd = open_unnamed_temporary(folder);
    if (output->xref.fd < 0) {
        error = std::string("cannot make a temporary file in ") + folder + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!start_piece(*output)) {
        error = std::string("cairo: ") + cairo_status_to_string(output->cairo_failure);
        return nullptr;
    }
    return output;
}

bool pdf_draw_page(pdf_output& output, const printed_page& page) {
    if (output.cr == nullptr && !start_piece(output)) return false;
    cairo_status_t drawn = draw_runs(output.cr, output.fonts, output.drawing, page);
    if (drawn != CAIRO_STATUS_SUCCESS && output.cairo_failure == CAIRO_STATUS_SUCCESS) output.cairo_failure = drawn;
    cairo_show_page(output.cr);
    if (!piece_sound(output) || !pass_objects(output, false)) return false;
    if (++output.piece_pages == pages_per_piece) return finish_piece(output);
    return true;
}

bool pdf_finish(pdf_output& output, std::string& error) {
    bool written = (output.cr == nullptr || finish_piece(output)) && write_document_end(output);
    output.finished = true;
    if (written) return true;
    if (output.cairo_failure != CAIRO_STATUS_SUCCESS) {
        error = std::string("cairo: ") + cairo_status_to_string(output.cairo_failure);
    } else if (!output.problem.empty()) {
        error = output.problem;
    } else {
        error = "cannot write the PDF";
    }
    return false;
}

void release_render_caches() {
    cairo_debug_reset_static_data();
    FcFini();
}
