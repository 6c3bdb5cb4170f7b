// SPDX-License-Identifier: MIT
// The PDF side of the filter: fonts through fontconfig and cairo-ft (so the real faces are
// embedded), one PDF page for each page of the model as it comes, every character on its printer
// cell.
#include "pdf/pdf_render.h"

#include "pdf/page_geometry.h"
#include "version.h"

#include <array>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <fontconfig/fontconfig.h>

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

// UTF-8 lead bytes in the first `length` bytes at `text`: the characters they hold.
int count_characters(const char* text, int length) {
    int characters = 0;
    for (int i = 0; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
    }
    return characters;
}

// One run, each character's glyph stretched to its cell and placed at the cell's left edge.
void draw_run(cairo_t* cr, const font_set& fonts, const text_run& run) {
    int style = style_index(run.bold, run.italic);
    double cell = character_advance(run.pitch, run.double_width) * points_per_inch / units_per_inch;
    double x = column_zero_points + run.x * points_per_inch / units_per_inch;
    double y = top_margin_points + run.line * line_height_points + baseline_in_line_points;
    cairo_matrix_t font_matrix;
    cairo_matrix_init_scale(&font_matrix, cell / fonts.advance_per_em[style], text_height_points);
    cairo_set_font_face(cr, fonts.faces[style]);
    cairo_set_font_matrix(cr, &font_matrix);

    std::string utf8;
    for (char32_t c : run.text) append_utf8(utf8, c);
    cairo_glyph_t* glyphs = nullptr;
    int glyph_count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int cluster_count = 0;
    cairo_text_cluster_flags_t flags{};
    cairo_status_t status =
        cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), x, y, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &glyph_count, &clusters, &cluster_count, &flags);
    if (status != CAIRO_STATUS_SUCCESS) return;  // the surface's own status tells of it
    // Each cluster of glyphs starts at the cell of its first character, whatever the font's advances.
    int glyph = 0;
    int byte = 0;
    int character = 0;
    for (int i = 0; i < cluster_count; ++i) {
        double shift = x + character * cell - (glyph < glyph_count ? glyphs[glyph].x : 0);
        for (int g = 0; g < clusters[i].num_glyphs && glyph < glyph_count; ++g, ++glyph) glyphs[glyph].x += shift;
        character += count_characters(utf8.data() + byte, clusters[i].num_bytes);
        byte += clusters[i].num_bytes;
    }
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyph_count, clusters, cluster_count,
                           flags);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
}

struct write_target {
    const pdf_writer* write;
    bool refused = false;
};

cairo_status_t write_to_target(void* closure, const unsigned char* data, unsigned int length) {
    write_target* target = static_cast<write_target*>(closure);
    if (target->refused || !(*target->write)(data, length)) {
        target->refused = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

struct pdf_output {
    font_set fonts;
    cairo_font_options_t* options = nullptr;
    write_target target;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool finished = false;
};

void pdf_output_close::operator()(pdf_output* output) const {
    if (!output->finished) output->target.refused = true;  // an abandoned PDF gets no trailer
    if (output->cr != nullptr) cairo_destroy(output->cr);
    if (output->surface != nullptr) cairo_surface_destroy(output->surface);
    destroy_fonts(output->fonts);
    if (output->options != nullptr) cairo_font_options_destroy(output->options);
    delete output;
}

pdf_output_ptr pdf_start(const paper_size& paper, const pdf_writer& write, std::string& error) {
    pdf_output_ptr output(new pdf_output{});
    output->target.write = &write;
    output->options = cairo_font_options_create();
    cairo_font_options_set_hint_style(output->options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(output->options, CAIRO_HINT_METRICS_OFF);
    if (!load_fonts(output->fonts, output->options, error)) return nullptr;

    output->surface =
        cairo_pdf_surface_create_for_stream(write_to_target, &output->target, paper.width_points, paper.height_points);
    cairo_pdf_surface_set_metadata(output->surface, CAIRO_PDF_METADATA_CREATOR, creator);
    output->cr = cairo_create(output->surface);
    cairo_set_font_options(output->cr, output->options);
    cairo_set_source_rgb(output->cr, 0, 0, 0);
    double scale = printer_scale(paper);
    cairo_scale(output->cr, scale, scale);  // the transformation stays from page to page
    if (cairo_status(output->cr) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cairo: ") + cairo_status_to_string(cairo_status(output->cr));
        return nullptr;
    }
    return output;
}

bool pdf_draw_page(pdf_output& output, const printed_page& page) {
    for (const text_run& run : page.runs) draw_run(output.cr, output.fonts, run);
    cairo_show_page(output.cr);
    return !output.target.refused && cairo_status(output.cr) == CAIRO_STATUS_SUCCESS;
}

bool pdf_finish(pdf_output& output, std::string& error) {
    cairo_status_t status = cairo_status(output.cr);
    cairo_destroy(output.cr);
    output.cr = nullptr;
    cairo_surface_finish(output.surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(output.surface);
    output.finished = true;
    if (output.target.refused) {
        error = "cannot write the PDF";
        return false;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cairo: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}

void release_render_caches() {
    cairo_debug_reset_static_data();
    FcFini();
}
