// The input wait that every interactive loop shares: keys, clicks and pending file actions
// merged into one event, and the wait for one key or one click after a message.
#pragma once

// The key code last read by a dialog loop or by a wait for a key or click.
extern int last_key;

// What ended an input wait.
constexpr int event_pending = 1;  // a pending file action
constexpr int event_key = 2;      // a key is waiting
constexpr int event_click = 3;    // a mouse click, its state in pointer_buttons
constexpr int event_paste = 4;    // pasted text for a name field (only while one accepts pastes)

// Waits for the next event. file_action_pending: a file action is pending and ends the wait at
// once (main loop, File menu). any_button: any pressed button is a click, else only the left
// button alone.
int input_wait(int file_action_pending, int any_button);
// Waits for one key (both bytes of an extended key are read) or one left click.
void wait_key_or_click();
// Discards every key waiting in the keyboard buffer.
void flush_keyboard();
