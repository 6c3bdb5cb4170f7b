// SPDX-License-Identifier: MIT
// ASCII letter case, whatever the locale: sphere letters, file names, the first letter of a name.
#pragma once

// The upper case letter of a lower case ASCII letter; any other byte as it is.
constexpr char ascii_upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }
