// Errors after start-up: a message on row 25, then a wait for one key or one left click.
#pragma once

#include <string>

// Blanks the start of row 25 with the given number of spaces, writes "ERROR: " in red and the
// message in black, and waits (after 400 ms, with the keyboard flushed) for a key or a left click.
void show_error(int blanks, const std::string& message);
