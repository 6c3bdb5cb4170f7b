// SPDX-License-Identifier: MIT
// Turns what terminals send (plain bytes, UTF-8, ESC sequences of the xterm, VT and Linux console
// families, SGR and old-style mouse reports) into DOS key codes and mouse reports.
#include "platform/terminal/key_decoder.h"

#include "platform/keys.h"
#include "platform/platform_internal.h"

// "CSI 200 ~" starts a bracketed paste; "CSI 201 ~" ends it.
static const int paste_start_number = 200;

// What one attempt at the front of the buffer found.
enum class parse_result { parsed, incomplete };

void decoder_init(key_decoder& decoder, int esc_delay_ms) {
    decoder.pending.clear();
    decoder.pending_since = 0;
    decoder.esc_delay_ms = esc_delay_ms;
    decoder.buttons = 0;
    decoder.in_paste = false;
    decoder.last_input = 0;
    decoder.paste.clear();
}

// A key: byte 0 (Ctrl-@) is the extended key with scan code 3, so that no byte from the terminal
// is ever taken for the first half of an extended key.
static void emit_key(std::vector<decoded_input>& out, int key) {
    if (key == key_extended) key = extended_key + scan_ctrl_at;
    out.push_back({input_key, key, 0, 0, 0, ""});
}

static void emit_mouse(std::vector<decoded_input>& out, int buttons, int column, int row) {
    out.push_back({input_mouse, 0, buttons, column, row, ""});
}

// Scan code of Alt plus a letter or digit, or 0 where DOS has none.
static int alt_scan(unsigned char ch) {
    static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int firsts[] = {scan_alt_q, scan_alt_a, scan_alt_z};
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(ch - 'A' + 'a');
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (rows[r][i] == ch) return firsts[r] + i;
    if (ch >= '1' && ch <= '9') return scan_alt_1 + (ch - '1');
    if (ch == '0') return scan_alt_0;
    return 0;
}

// Scan code of a "CSI number ~" key.
static int tilde_scan(int number) {
    switch (number) {
    case 1:
    case 7: return scan_home;
    case 2: return scan_insert;
    case 3: return scan_delete;
    case 4:
    case 8: return scan_end;
    case 5: return scan_page_up;
    case 6: return scan_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return scan_f1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return scan_f1 + 5 + number - 17;
    case 23: return scan_f11;
    case 24: return scan_f12;
    default: return 0;
    }
}

// Scan code of a cursor or function key given by its final letter (CSI or SS3 form).
static int letter_scan(unsigned char final) {
    switch (final) {
    case 'A': return scan_up;
    case 'B': return scan_down;
    case 'C': return scan_right;
    case 'D': return scan_left;
    case 'H': return scan_home;
    case 'F': return scan_end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return scan_f1 + final - 'P';
    default: return 0;
    }
}

// A mouse report in the SGR form: button code, column, row, and press or release.
static void sgr_mouse(key_decoder& decoder, int code, int column, int row, bool press,
                      std::vector<decoded_input>& out) {
    if (code & 64) return;  // wheel
    int bit = 0;
    switch (code & 3) {
    case 0: bit = 1; break;
    case 1: bit = 4; break;
    case 2: bit = 2; break;
    default: break;
    }
    if (code & 32) {  // motion
        emit_mouse(out, decoder.buttons, column, row);
        return;
    }
    if (press) decoder.buttons |= bit;
    else decoder.buttons &= ~bit;
    emit_mouse(out, decoder.buttons, column, row);
}

// A mouse report in the old form: three bytes, each offset by 32.
static void old_mouse(key_decoder& decoder, int code, int column, int row, std::vector<decoded_input>& out) {
    if (code & 64) return;  // wheel
    if (code & 32) {
        emit_mouse(out, decoder.buttons, column, row);
        return;
    }
    switch (code & 3) {
    case 0: decoder.buttons |= 1; break;
    case 1: decoder.buttons |= 4; break;
    case 2: decoder.buttons |= 2; break;
    default: decoder.buttons = 0; break;
    }
    emit_mouse(out, decoder.buttons, column, row);
}

// Parses a control sequence that starts at s[at] == ESC and s[at + 1] == '['.
static parse_result parse_csi(key_decoder& decoder, const std::string& s, size_t& at, std::vector<decoded_input>& out) {
    size_t i = at + 2;
    if (i >= s.size()) return parse_result::incomplete;
    unsigned char first = static_cast<unsigned char>(s[i]);
    if (first == '[') {  // Linux console F1 to F5: ESC [ [ A..E
        if (i + 1 >= s.size()) return parse_result::incomplete;
        unsigned char key = static_cast<unsigned char>(s[i + 1]);
        if (key >= 'A' && key <= 'E') emit_key(out, extended_key + scan_f1 + (key - 'A'));
        at = i + 2;
        return parse_result::parsed;
    }
    if (first == 'M') {  // old mouse report: ESC [ M b x y
        if (i + 3 >= s.size()) return parse_result::incomplete;
        int code = static_cast<unsigned char>(s[i + 1]) - 32;
        int column = static_cast<unsigned char>(s[i + 2]) - 32;
        int row = static_cast<unsigned char>(s[i + 3]) - 32;
        old_mouse(decoder, code, column, row, out);
        at = i + 4;
        return parse_result::parsed;
    }
    char marker = 0;
    if (first == '<' || first == '?' || first == '>' || first == '=') {
        marker = static_cast<char>(first);
        ++i;
    }
    int params[8] = {0};
    int count = 0;
    bool any_digit = false;
    for (;; ++i) {
        if (i >= s.size()) return parse_result::incomplete;
        unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch >= '0' && ch <= '9') {
            if (count < 8 && params[count] < 100000) params[count] = params[count] * 10 + (ch - '0');
            any_digit = true;
        } else if (ch == ';' || ch == ':') {
            if (count < 8) ++count;
        } else if (ch >= 0x20 && ch <= 0x2F) {
            // intermediate bytes: no key of ours has any
        } else if (ch >= 0x40 && ch <= 0x7E) {
            if (any_digit || count > 0) ++count;
            at = i + 1;
            if (marker == '<' && (ch == 'M' || ch == 'm')) {
                if (count >= 3) sgr_mouse(decoder, params[0], params[1], params[2], ch == 'M', out);
                return parse_result::parsed;
            }
            if (marker) return parse_result::parsed;  // replies and private reports: not keys
            if (ch == '~' && params[0] == paste_start_number) {
                decoder.in_paste = true;
                decoder.paste.clear();
                return parse_result::parsed;
            }
            if (ch == '~') {
                int scan = tilde_scan(params[0]);
                if (scan) emit_key(out, extended_key + scan);
                return parse_result::parsed;
            }
            if (ch == 'Z') {
                emit_key(out, extended_key + scan_shift_tab);
                return parse_result::parsed;
            }
            // Cursor keys, Home, End and F1 to F4, plain or with a modifier (CSI 1 ; m X).
            if (count <= 1 || params[0] == 1) {
                int scan = letter_scan(ch);
                if (scan) emit_key(out, extended_key + scan);
            }
            return parse_result::parsed;
        } else {
            // A byte that cannot stand in a control sequence: drop what came so far.
            at = i;
            return parse_result::parsed;
        }
    }
}

// Parses the sequence or key that starts at s[at] == ESC.
static parse_result parse_escape(key_decoder& decoder, const std::string& s, size_t& at,
                                 std::vector<decoded_input>& out) {
    if (at + 1 >= s.size()) return parse_result::incomplete;
    unsigned char next = static_cast<unsigned char>(s[at + 1]);
    if (next == '[') return parse_csi(decoder, s, at, out);
    if (next == 'O') {
        if (at + 2 >= s.size()) return parse_result::incomplete;
        int scan = letter_scan(static_cast<unsigned char>(s[at + 2]));
        if (scan) emit_key(out, extended_key + scan);
        at += 3;
        return parse_result::parsed;
    }
    if (next == key_esc) {  // Esc pressed twice: the first is a key of its own
        emit_key(out, key_esc);
        at += 1;
        return parse_result::parsed;
    }
    if (next >= 0x21 && next <= 0x7E) {  // Alt plus a key
        int scan = alt_scan(next);
        if (scan) emit_key(out, extended_key + scan);
        at += 2;
        return parse_result::parsed;
    }
    emit_key(out, key_esc);  // Esc followed by a control byte or a space: both are keys
    at += 1;
    return parse_result::parsed;
}

// Parses one UTF-8 character at s[at]; a character without a code page 437 glyph is dropped.
static parse_result parse_utf8(const std::string& s, size_t& at, std::vector<decoded_input>& out) {
    unsigned char lead = static_cast<unsigned char>(s[at]);
    int length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0) {  // a stray continuation byte
        at += 1;
        return parse_result::parsed;
    }
    if (at + length > s.size()) {
        for (size_t i = at + 1; i < s.size(); ++i)
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
                at = i;
                return parse_result::parsed;
            }
        return parse_result::incomplete;
    }
    unsigned codepoint = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(s[at + i]);
        if ((ch & 0xC0) != 0x80) {  // broken character: drop its lead byte
            at += 1;
            return parse_result::parsed;
        }
        codepoint = codepoint << 6 | (ch & 0x3F);
    }
    at += length;
    int byte = codepoint >= 0x80 ? cp437_from_unicode(codepoint) : -1;
    if (byte >= 0) emit_key(out, byte);
    return parse_result::parsed;
}

// Takes the bytes of a bracketed paste up to its end marker; a part of the marker at the end of
// what came so far waits for the rest. True when the paste has ended.
static bool take_paste(key_decoder& decoder, const std::string& s, size_t& at, std::vector<decoded_input>& out) {
    static const std::string end_marker = "\x1b[201~";
    size_t end = s.find(end_marker, at);
    size_t keep = end != std::string::npos ? end : s.size();
    if (end == std::string::npos) {
        // A piece of the marker may end the bytes so far: it stays pending.
        for (size_t tail = end_marker.size() - 1; tail > 0; --tail)
            if (s.size() - at >= tail && s.compare(s.size() - tail, tail, end_marker, 0, tail) == 0) {
                keep = s.size() - tail;
                break;
            }
    }
    size_t room = paste_limit - decoder.paste.size();
    decoder.paste.append(s, at, keep - at < room ? keep - at : room);
    at = keep;
    if (end == std::string::npos) return false;
    at = end + end_marker.size();
    decoder.in_paste = false;
    out.push_back({input_paste, 0, 0, 0, 0, decoder.paste});
    decoder.paste.clear();
    return true;
}

// Decodes everything complete in the pending bytes; what is left waits for more.
static void decode_pending(key_decoder& decoder, std::vector<decoded_input>& out) {
    const std::string& s = decoder.pending;
    size_t at = 0;
    while (at < s.size()) {
        if (decoder.in_paste) {
            if (!take_paste(decoder, s, at, out)) break;
            continue;
        }
        // A key after a press ends the hold: the terminal may have lost the release.
        if (!out.empty() && out.back().kind == input_key) decoder.buttons = 0;
        unsigned char ch = static_cast<unsigned char>(s[at]);
        if (ch == 27) {
            if (parse_escape(decoder, s, at, out) == parse_result::incomplete) break;
        } else if (ch >= 0x80) {
            if (parse_utf8(s, at, out) == parse_result::incomplete) break;
        } else {
            emit_key(out, ch == 127 ? key_backspace : ch);
            at += 1;
        }
    }
    if (!out.empty() && out.back().kind == input_key) decoder.buttons = 0;
    decoder.pending.erase(0, at);
}

void decoder_feed(key_decoder& decoder, const unsigned char* bytes, size_t count, long now,
                  std::vector<decoded_input>& out) {
    if (count == 0) return;
    decoder.last_input = now;
    if (decoder.pending.empty()) decoder.pending_since = now;
    decoder.pending.append(reinterpret_cast<const char*>(bytes), count);
    size_t before = decoder.pending.size();
    decode_pending(decoder, out);
    if (decoder.pending.size() != before) decoder.pending_since = now;
}

void decoder_timeout(key_decoder& decoder, long now, std::vector<decoded_input>& out) {
    if (decoder.in_paste) {
        // A paste waits for its end marker while bytes keep coming; a terminal that never sends
        // it would otherwise have every later key taken for pasted text.
        if (now - decoder.last_input < paste_idle_ms) return;
        size_t room = paste_limit - decoder.paste.size();
        decoder.paste.append(decoder.pending, 0, room);
        decoder.pending.clear();
        decoder.in_paste = false;
        out.push_back({input_paste, 0, 0, 0, 0, decoder.paste});
        decoder.paste.clear();
        return;
    }
    if (decoder.pending.empty() || now - decoder.pending_since < decoder.esc_delay_ms) return;
    const std::string& s = decoder.pending;
    if (s == "\x1b") emit_key(out, key_esc);
    else if (s == "\x1bO") emit_key(out, extended_key + alt_scan('o'));
    decoder.pending.clear();
}

long decoder_deadline(const key_decoder& decoder) {
    if (decoder.in_paste) return decoder.last_input + paste_idle_ms;
    if (decoder.pending.empty()) return -1;
    return decoder.pending_since + decoder.esc_delay_ms;
}

void decoder_drop_keys(key_decoder& decoder) {
    const std::string& s = decoder.pending;
    bool mouse = s.size() >= 3 && s[0] == 27 && s[1] == '[' && (s[2] == '<' || s[2] == 'M');
    if (!mouse) decoder.pending.clear();
}
