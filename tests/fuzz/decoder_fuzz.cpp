// SPDX-License-Identifier: MIT
// Fuzz target: the key decoder on any bytes, in any split across reads and at any clock, must
// never give a key out of range, a bare 0 byte, a mouse report with unknown buttons, or a paste
// that runs past its closing bracket or outlasts a pause in its bytes.
#include "platform/keys.h"
#include "platform/platform_internal.h"
#include "platform/terminal/key_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

static void check(const std::vector<decoded_input>& out) {
    for (const decoded_input& event : out) {
        if (event.kind == input_key) {
            // 1 to 255, or an extended key with a scan code: never a bare 0, never scan code 0.
            if (event.key < 1 || event.key == extended_key || event.key > extended_key + 255) abort();
        } else if (event.kind == input_mouse) {
            if (event.buttons < 0 || event.buttons > 7) abort();
        } else if (event.kind == input_paste) {
            // A paste ends at its closing bracket: the text never holds one.
            if (event.text.find("\x1b[201~") != std::string::npos) abort();
        } else {
            abort();
        }
    }
}

// The first byte of the input sets the Esc delay; then each chunk is a length byte and the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    key_decoder decoder;
    decoder_init(decoder, data[0] % 50);
    std::vector<decoded_input> out;
    long now = 0;
    size_t at = 1;
    while (at < size) {
        size_t chunk = data[at] % 16 + 1;
        ++at;
        if (at + chunk > size) chunk = size - at;
        decoder_feed(decoder, data + at, chunk, now, out);
        at += chunk;
        now += data[at - 1] % 40;
        decoder_timeout(decoder, now, out);
        if (decoder.pending.size() > 4096) abort();  // unknown sequences never pile up
    }
    decoder_timeout(decoder, now + 1000, out);
    if (decoder.in_paste) abort();  // a paste whose end never comes ends when its bytes stop
    check(out);
    decoder_drop_keys(decoder);
    return 0;
}
