// SPDX-License-Identifier: MIT
// Fuzz target: any bytes parse as a terminfo entry or as none, without reading outside them; a
// capability found is a string of the entry's own bytes, never holding its terminating zero.
#include "platform/terminal/terminfo.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    terminfo_entry entry = terminfo_parse(bytes);
    if (!entry.found && (entry.colours != 8 || !entry.acsc.empty() || entry.alternate_screen)) abort();
    for (const std::string* capability : {&entry.acsc, &entry.smacs, &entry.rmacs, &entry.enacs}) {
        if (capability->size() > size) abort();
        if (capability->find('\0') != std::string::npos) abort();
    }
    if (entry.colours <= 0) abort();
    return 0;
}
