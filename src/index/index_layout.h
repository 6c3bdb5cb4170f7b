// SPDX-License-Identifier: MIT
// The layout of the spell index as a pure step: the title block, and for each database line as
// read the bytes the index writes for it, in the layout of the Type menu's options. A line end is
// 10 (the printer) or 13 10 (a file), as the options say.
#pragma once

#include "index/index_run.h"

#include <memory>
#include <string>
#include <string_view>

// The printed characters of a column in two columns: every entry is cut or padded to it.
constexpr size_t two_column_width = 40;

// Where the first pair of spaces in a line starts, or npos: where the name field ends.
size_t find_space_pair(std::string_view line);

// The layout options of a run.
struct index_options {
    bool document = false;     // Document: ESC/P printer codes; else ASCII Text
    bool two_columns = false;  // two columns of 40 characters; else one column
    bool underline = true;     // underline lines are written
    bool crlf = false;         // line ends are 13 10 (a file), else 10 (the printer)
};

#include "index/spell_database.h"

// What a run carries from one database line to the next: the class's selection, prepared once,
// and where the layout stands.
struct index_layout_state {
    entry_selection selection;  // the class's sphere code as the selection rule uses it
    int level_count = 0;        // Level lines laid out so far
    bool next_is_left = false;  // two columns: the next entry opens a row
    bool row_open = false;      // two columns: a left column is written, its row not ended yet
};

// The state at the start of a run for a class of this sphere code.
index_layout_state layout_start(const std::string& sphere_code);

// The title block. untitled: a printout of an unnamed class (Document keeps its printer set-up).
void layout_title(const index_options& options, const std::string& class_name, bool untitled, std::string& out);
// Appends the bytes for one database line (its line feed included, as read) and moves the state
// on: a Level line raises level_count, an entry is written when the class's selection takes it,
// every other line adds nothing.
void layout_line(std::string_view line, const index_options& options, index_layout_state& state, std::string& out);
// Appends what ends the index once the database has been read: the line end of a row still open.
void layout_end(const index_options& options, index_layout_state& state, std::string& out);
// The steps of layout_line after the selection: a Level line, and an entry the class gets (an
// underline line only while the Underline option is on).
void layout_level(std::string_view line, const index_options& options, index_layout_state& state, std::string& out);
void layout_entry(std::string_view line, bool underline_line, const index_options& options, index_layout_state& state,
                  std::string& out);

// The index as the Type menu lays it out, as a form of the index run: the title block of the
// class (none, or the printer set-up alone, for an untitled printout), then the layout steps.
class layout_form : public index_form {
public:
    layout_form(const index_options& options, const std::string& class_name, bool untitled)
        : options_(options), class_name_(class_name), untitled_(untitled),
          stages_(options.document) {}
    void title(std::string& out) override;
    void level_line(std::string_view line, int level, long line_number, std::string& out) override;
    void entry(std::string_view line, bool underline_line, int level, long line_number, std::string& out) override;
    void end(std::string& out) override;

private:
    // A Document entry in one column, or a cell in two (its row's line end too where it ends one),
    // written where the staged bytes end; false, with nothing staged, for a line longer than any
    // the index reads.
    bool stage_document_entry(std::string_view line);
    bool stage_document_cell(std::string_view line);
    // Appends the staged entries to out, where any other bytes go next.
    void append_staged(std::string& out);

    index_options options_;
    std::string class_name_;
    bool untitled_;
    index_layout_state state_;
    // Document entries are put together here, each in place, and appended to out many at a
    // time: an entry costs no call of its own.
    bool stages_;
    std::unique_ptr<char[]> staged_;
    size_t staged_length_ = 0;
};
