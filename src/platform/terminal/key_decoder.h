// SPDX-License-Identifier: MIT
// The terminal input decoder: bytes and a clock in, DOS key codes and mouse reports out. A pure
// state machine, so that every byte sequence a terminal sends can be tested by a table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One decoded input.
struct decoded_input {
    int kind;     // input_key, input_mouse or input_paste
    int key;      // input_key: 1 to 255, or 256 + scan code for an extended key
    int buttons;  // input_mouse: buttons held after the report (1 left, 2 right, 4 middle)
    int column;   // input_mouse: 1-based cell
    int row;
    std::string text;  // input_paste: the bytes pasted between the terminal's paste brackets
};

constexpr int input_key = 1;
constexpr int input_mouse = 2;
constexpr int input_paste = 3;

// The most a single paste keeps; the rest of a longer one is dropped.
constexpr size_t paste_limit = 65536;
// A paste whose end marker does not come ends once no byte has come for this long.
constexpr long paste_idle_ms = 500;

// How long a lone Esc waits for the rest of a sequence, unless ESCDELAY says otherwise.
constexpr int default_esc_delay_ms = 25;

// The decoder's state between reads.
struct key_decoder {
    std::string pending;                      // bytes of a sequence not complete yet
    long pending_since = 0;                   // clock when its first byte came
    int esc_delay_ms = default_esc_delay_ms;  // how long a lone Esc waits for the rest of a sequence
    int buttons = 0;                          // mouse buttons held, as the reports so far say
    bool in_paste = false;                    // between the start and the end of a bracketed paste
    long last_input = 0;                      // clock when the last bytes came
    std::string paste;                        // what the paste has brought so far
};

void decoder_init(key_decoder& decoder, int esc_delay_ms);
// Decodes a chunk of bytes that arrived at the clock value now.
void decoder_feed(key_decoder& decoder, const unsigned char* bytes, size_t count, long now,
                  std::vector<decoded_input>& out);
// Settles a pending sequence once the Esc delay has run out (a lone Esc becomes key 27), and
// ends a paste that has brought nothing for paste_idle_ms.
void decoder_timeout(key_decoder& decoder, long now, std::vector<decoded_input>& out);
// The clock value at which decoder_timeout will settle the pending bytes, or -1 when none.
long decoder_deadline(const key_decoder& decoder);
// Forgets a half-received key sequence (a half-received mouse report is kept).
void decoder_drop_keys(key_decoder& decoder);
