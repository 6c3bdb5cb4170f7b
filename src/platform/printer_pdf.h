// The PDF rendering of a printout, made by the filter kvpriest-pdf (printer stream on its
// standard input, PDF on its standard output), and the pdf:FILE destination that keeps it.
#pragma once

#include <string>

// Where the filter is: beside the program's own executable, unless a test chose another.
std::string pdf_filter_path();

// Runs the filter on a printout, its PDF going to the descriptor out_fd. True only when every byte
// reached the filter (within the stall limit) and it ended with exit status 0.
bool pdf_render(const std::string& stream, int out_fd);

// pdf:FILE: ready when the file could be replaced (its folder lets this user create a file, and
// an existing file is a regular file this user may write).
bool pdf_file_ready(const std::string& path);

// One printout into a PDF file: written to a temporary file beside it, flushed and renamed into
// place only when complete.
struct pdf_file_run {
    std::string final_path;
    std::string temp_path;
    int fd = -1;
};
// Creates the temporary file; false when it cannot be.
bool pdf_file_begin(pdf_file_run& run, const std::string& path);
// Renders the printout into the temporary file and puts it in place; with keep false, or on any
// failure, removes the temporary file and leaves an earlier file whole. True when it is in place.
bool pdf_file_finish(pdf_file_run& run, const std::string& stream, bool keep);
