// SPDX-License-Identifier: MIT
// The input wait that every interactive loop shares: keys, clicks and pending file actions
// merged into one event, and the wait for one key or one click after a message.
#pragma once

#include "screen/desktop.h"

// What ended an input wait.
enum class input_event {
    file_action,  // a pending file action
    key,          // a key is waiting
    click,        // a mouse click, its state in pointer.buttons
    paste,        // pasted text for a name field (only while one accepts pastes)
};

// Which mouse buttons make a click that ends an input wait.
enum class click_kind {
    left_button,  // the left button alone
    any_button,   // any pressed button
};

// Waits for the next event: a key, a paste, or a click of the kind given. With a file action
// pending (main loop, File menu), it ends at once on that.
input_event input_wait(click_kind clicks, bool file_action_pending = false);
// Waits for one key (both bytes of an extended key are read) or one left click.
void wait_key_or_click();
// Discards every key waiting in the keyboard buffer.
void flush_keyboard();
