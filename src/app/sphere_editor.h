// SPDX-License-Identifier: MIT
// The Edit command and the sphere editor that runs in the sphere window.
#pragma once

#include "screen/desktop.h"

// The Edit command: draws the sphere window the first time, runs the editor, rebuilds the code.
// Gives back the command chosen on the way out (a menu title clicked, F2 or F3), or none.
bar_choice edit_command();
// The editor loop: box marks by key and click, the class name entry, and the ways out. Gives back
// the command chosen on the way out, or none.
bar_choice sphere_editor();
