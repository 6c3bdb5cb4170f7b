// SPDX-License-Identifier: MIT
// The top-level loop: events become command letters, command letters run the commands.
#pragma once

// Runs until the quit flag is set.
void main_loop();
// The command letter of an extended key at the top level (scan code in), or 255; the file
// shortcuts also set shell.menu_item_letter and shell.pending_file_action.
int top_level_key(int scan_code);
// Runs the command of a command letter; other values run nothing.
void run_command(int letter);
