// SPDX-License-Identifier: MIT
// put_highlighted: the label writer of every menu, bar and dialog.
#include "screen/highlight.h"

#include "platform/platform.h"

void put_highlighted(int normal, int highlight, int column, int row, const std::string& text) {
    console_text_colour(normal);
    console_goto(column, row);
    size_t length = text.size();
    // The walk covers the terminating zero too, so a label always ends in one blank cell.
    for (size_t i = 0; i <= length; ++i) {
        unsigned char byte = i < length ? static_cast<unsigned char>(text[i]) : 0;
        if (byte == '~') {
            ++i;
            unsigned char marked = i < length ? static_cast<unsigned char>(text[i]) : 0;
            console_text_colour(highlight);
            console_put(marked);
            console_text_colour(normal);
        } else {
            console_put(byte);
        }
    }
}
