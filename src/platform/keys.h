// SPDX-License-Identifier: MIT
// DOS key codes: the bytes of ordinary keys, and the PC scan codes that follow the 0 byte of an
// extended key.
#pragma once

// Ordinary keys.
constexpr int key_extended = 0;  // first byte of an extended key: its scan code follows
constexpr int key_ctrl_c = 3;
constexpr int key_backspace = 8;
constexpr int key_tab = 9;
constexpr int key_enter = 13;
constexpr int key_esc = 27;
constexpr int key_space = 32;

// Scan codes of extended keys.
constexpr int scan_ctrl_at = 3;  // Ctrl-@ (Ctrl-Space): the terminal's byte 0
constexpr int scan_shift_tab = 15;
constexpr int scan_alt_q = 16;  // Alt+Q to Alt+P: 16 to 25, in keyboard order
constexpr int scan_alt_e = 18;
constexpr int scan_alt_r = 19;
constexpr int scan_alt_t = 20;
constexpr int scan_alt_i = 23;
constexpr int scan_alt_o = 24;
constexpr int scan_alt_p = 25;
constexpr int scan_alt_a = 30;  // Alt+A to Alt+L: 30 to 38
constexpr int scan_alt_f = 33;
constexpr int scan_alt_z = 44;  // Alt+Z to Alt+M: 44 to 50
constexpr int scan_alt_x = 45;
constexpr int scan_f1 = 59;  // F1 to F10: 59 to 68
constexpr int scan_f2 = 60;
constexpr int scan_f3 = 61;
constexpr int scan_f10 = 68;
constexpr int scan_home = 71;
constexpr int scan_up = 72;
constexpr int scan_page_up = 73;
constexpr int scan_left = 75;
constexpr int scan_right = 77;
constexpr int scan_end = 79;
constexpr int scan_down = 80;
constexpr int scan_page_down = 81;
constexpr int scan_insert = 82;
constexpr int scan_delete = 83;
constexpr int scan_alt_1 = 120;  // Alt+1 to Alt+9: 120 to 128, Alt+0: 129
constexpr int scan_alt_0 = 129;
constexpr int scan_f11 = 133;
constexpr int scan_f12 = 134;
