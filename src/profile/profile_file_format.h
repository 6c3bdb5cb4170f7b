// SPDX-License-Identifier: MIT
// The profile file's format: two text lines, the class name and the sphere code, each ending in
// a line end (13 10 on disk). Read and written without any screen, for every front end.
#pragma once

#include <string>
#include <string_view>

// Reads a profile: the first line is the class name, the second the sphere code; a line is read
// up to 254 characters and loses its line end (a name of exactly 254 keeps its own), and a
// missing line reads as the empty text. 0, or
// the negative errno of the open that failed.
int read_profile_file(const std::string& path, std::string& class_name, std::string& sphere_code);
// The same where the profile may be a stream: "-" for standard input, a pipe, a FIFO
// (text_open_stream); two lines are read of it, whatever follows.
int read_profile_stream(const std::string& path, std::string& class_name, std::string& sphere_code);
// The same for a profile's bytes in memory (tests and fuzzing), read as a file is.
void read_profile_bytes(std::string_view bytes, std::string& class_name, std::string& sphere_code);
// Writes a profile through a temporary file that takes the name only when complete; 0, or the
// negative errno of what failed (an earlier file of that name is then left whole).
int write_profile_file(const std::string& path, const std::string& class_name, const std::string& sphere_code);
