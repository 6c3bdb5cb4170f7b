// The Edit command and the sphere editor that runs in the sphere window.
#pragma once

// The Edit command: draws the sphere window the first time, runs the editor, rebuilds the code.
void edit_command();
// The editor loop: box marks by key and click, the class name entry, and the ways out.
void sphere_editor();
