// The application shell: program entry, the menu cycle, the commands of the menu bar and the
// program's end.
#pragma once

// The whole program: start-up checks, the desktop, the main loop, the normal end.
void kvpriest_main();
// Ends the program with an exit code: start-up directory back, screen reset. Never returns.
[[noreturn]] void shutdown(int code);
// The menu cycle: title on light green, hint on row 25; the caller opens its frame.
void open_menu_cycle(int hint, int title_column, const char* title);
// Shows the pointer and empties the keyboard buffer before a menu's loop.
void start_menu_loop();
// Restores the title, the screen under the menu and the key bar.
void close_menu_cycle(int title_column, const char* title);
// A menu item letter as the menus compare it: "a" to "z" made upper case.
int upper_letter(int letter);
// Closes a name dialog opened from a menu (Save, To File): the screen under it comes back. A
// click on the menu bar that ended its name field is answered by the main loop; the sphere
// editor must not take it for a click of its own later.
void close_name_dialog();

// The commands of the menu bar.
void info_box();
void type_menu();
void file_menu();
void print_menu();
// 1 when the printer reports itself ready (status 0x90), else 0.
int printer_ready();
