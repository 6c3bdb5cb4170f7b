// SPDX-License-Identifier: MIT
// The PDF rendering of a printout, made by the filter kvpriest-pdf (printer stream on its
// standard input, PDF on its standard output, a message on its standard error when it fails).
#pragma once

#include <string>

// Where the filter is: the kvpriest-pdf of the installation the program belongs to, beside the
// program (libexec/kvpriest/, or the build tree's installation folder), or from a bin/ folder in
// ../libexec/kvpriest/ (installed) or ../installation/ (the build tree); a test may choose
// another. "" where there is none.
std::string pdf_filter_path();
// Where the filter is looked for, for a message.
std::string pdf_filter_places();

// Runs the filter on a printout, its PDF going to the descriptor out_fd. 0 only when every byte
// reached the filter (within the stall limit) and it ended with exit status 0; else a negative
// errno, and problem says what went wrong (the filter's own last message where it gave one).
int pdf_render(const std::string& stream, int out_fd, std::string& problem);

// pdf:FILE: ready when the file could be replaced (its folder lets this user create a file, and an
// existing file is a regular file this user may write). 0, or a negative errno and the problem.
int pdf_file_ready(const std::string& path, std::string& problem);
