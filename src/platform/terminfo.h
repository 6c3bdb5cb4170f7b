// The one thing the program takes from the terminfo database: how many colours the terminal has.
#pragma once

// The "colors" number of the terminal type's terminfo entry; 8 when there is none.
int terminfo_colours(const char* term);
