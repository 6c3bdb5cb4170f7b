// SPDX-License-Identifier: MIT
/* The index benchmark's reference peer (bench/index_bench.cpp): the spell index of one class in
 * the ASCII Text layout, one column, underline lines kept, lines ended with CR LF, by a plain C
 * loop that reads the database once, in blocks of 1 MiB, and looks at each byte once. It reads
 * the database as the index does (text mode: every CR dropped, the data ended at the first
 * Ctrl-Z, a read ending at a line feed or after 254 characters) and applies the same rule to
 * each read:
 *   - a read that holds "Level" is a heading: written, then an empty line; it counts a level;
 *   - a read of at most two characters (its line feed included) is left out;
 *   - any other read is an entry, written when column 35 holds "_" (an underline line) or when
 *     columns 37 to 47 hold the upper-case form of a letter of the sphere code: an upper-case
 *     letter (major access) at every level, a lower-case one (minor access) only while at most
 *     three Level lines have been read.
 * The usual line (text, CR LF, at most 253 characters) is scanned 16 bytes at a time for its
 * line end and for an "L" that may begin "Level", and copied out whole when it is taken. A line
 * that text mode changes (a CR inside it, a Ctrl-Z, more than 253 characters) is read byte by
 * byte as text mode reads it. The output goes out in writes of 1 MiB.
 *
 * Usage: kvpriest_single_pass_peer CLASS-NAME SPHERE-CODE DATABASE   (the index on standard output)
 */
#define _GNU_SOURCE /* memmem */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum {
    block_size = 1 << 20,  /* bytes read at a time, and collected before each write */
    block_slack = 64,      /* behind the data: the stop mark and what a 16-byte load reads past it */
    read_limit = 254,      /* characters of one read at most, its line feed included */
    underline_column = 34, /* column 35, 0-based */
    field_start = 36,      /* columns 37 to 47 */
    field_end = 47,
    minor_level_cap = 3, /* minor access ends under the third Level line */
    admits_major = 1,
    admits_minor = 2,
    title_line_ends = 5,
    ctrl_z = 26,
    carriage_return = 13
};

typedef unsigned char byte_lanes __attribute__((vector_size(16)));
typedef signed char lane_mask __attribute__((vector_size(16)));

static char input[block_size + block_slack];
/* Room for a full block of finished output, the read being laid out and its line ends. */
static char output[block_size + 2 * read_limit + 8];
static size_t output_used;

static unsigned char admits[256]; /* per field character: admits_major, admits_minor */
static int level_count;

/* The read that the byte-by-byte reader is laying out: from output_used on. */
static size_t slow_kept; /* its characters so far, line feed left out */
static int slow_has_l;   /* it holds an "L": worth looking for "Level" */
static int slow_line;    /* the byte-by-byte reader has the current line */

static void fail(const char* what) {
    fprintf(stderr, "kvpriest_single_pass_peer: %s: %s\n", what, strerror(errno));
    exit(1);
}

static void write_out(const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t done = write(1, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) fail("standard output");
        bytes += done;
        count -= (size_t)done;
    }
}

static void put(const char* bytes, size_t count) {
    memcpy(output + output_used, bytes, count);
    output_used += count;
}

enum read_kind { read_left_out, read_entry, read_heading };

/* What the index makes of one read of kept characters (its line feed, where it has one, not
 * among them); has_level: the read holds "Level". */
static enum read_kind classify_read(const char* line, size_t kept, int line_feed, int has_level) {
    if (has_level) return read_heading;
    if (kept + (size_t)line_feed <= 2) return read_left_out;
    if (kept > underline_column && line[underline_column] == '_') return read_entry;
    unsigned char found = 0;
    size_t end = kept < field_end ? kept : field_end;
    for (size_t k = field_start; k < end; ++k) found |= admits[(unsigned char)line[k]];
    unsigned char wanted = level_count <= minor_level_cap ? admits_major | admits_minor : admits_major;
    return (found & wanted) ? read_entry : read_left_out;
}

/* Takes a read of kept characters at text into the output (where the byte-by-byte reader laid
 * it out already, or copied from the input), or leaves it out. */
static void take_read(const char* text, size_t kept, int line_feed, int has_level) {
    enum read_kind kind = classify_read(text, kept, line_feed, has_level);
    if (kind == read_left_out) return;
    if (text != output + output_used) memcpy(output + output_used, text, kept);
    output_used += kept;
    if (line_feed) put("\r\n", 2);
    if (kind == read_heading) {
        put("\r\n", 2);
        ++level_count;
    }
    if (output_used >= block_size) {
        write_out(output, output_used);
        output_used = 0;
    }
}

/* The read the byte-by-byte reader has laid out, taken or left out; the next starts empty. */
static void take_slow_read(int line_feed) {
    char* text = output + output_used;
    take_read(text, slow_kept, line_feed, slow_has_l && memmem(text, slow_kept, "Level", 5));
    slow_kept = 0;
    slow_has_l = 0;
}

/* The byte-by-byte reader, for the lines that text mode changes: copies bytes from `from` into
 * the read being laid out, dropping every CR, until the line's line feed (the reader is then
 * done with the line), a Ctrl-Z (*ended is set) or `end`. Returns where it stopped. */
static const char* read_bytes(const char* from, const char* end, int* ended) {
    for (; from < end; ++from) {
        unsigned char c = (unsigned char)*from;
        if (c == carriage_return) continue;
        if (c == ctrl_z) {
            *ended = 1;
            return from;
        }
        if (c == '\n') {
            take_slow_read(1);
            slow_line = 0;
            return from + 1;
        }
        output[output_used + slow_kept++] = (char)c;
        slow_has_l |= c == 'L';
        if (slow_kept == read_limit) {
            /* A read ends after 254 characters; the line goes on in the next. */
            take_slow_read(0);
        }
    }
    return end;
}

/* The first byte from `at` on that the loop must look at: a line feed, a CR, a Ctrl-Z, or an "L"
 * that may begin "Level". The data is followed by a line feed, so the search ends there. */
static const char* next_mark(const char* at) {
    for (;; at += 16) {
        byte_lanes bytes;
        memcpy(&bytes, at, sizeof bytes);
        lane_mask marks = (bytes == '\n') | (bytes == carriage_return) | (bytes == ctrl_z) | (bytes == 'L');
        uint64_t halves[2];
        memcpy(halves, &marks, sizeof halves);
        if (halves[0]) return at + __builtin_ctzll(halves[0]) / 8;
        if (halves[1]) return at + 8 + __builtin_ctzll(halves[1]) / 8;
    }
}

/* Lays out the whole lines of data[0, length) (followed by block_slack bytes of room); returns
 * where the unfinished line at the end begins, or data + length when there is none. *ended is
 * set at a Ctrl-Z. */
static const char* lay_out_block(char* data, size_t length, int* ended) {
    const char* end = data + length;
    const char* line = data;
    data[length] = '\n'; /* the stop mark of next_mark */
    while (line < end && !*ended) {
        if (slow_line) {
            line = read_bytes(line, end, ended);
            continue;
        }
        const char* at = line;
        int has_level = 0;
        const char* body_end = NULL; /* the usual line: where its text ends */
        const char* next = NULL;     /* and where the next line begins */
        for (;;) {
            const char* mark = next_mark(at);
            if (mark >= end) return line; /* the line goes on in the next block */
            if (*mark == 'L') {
                has_level |= memcmp(mark, "Level", 5) == 0;
                at = mark + 1;
                continue;
            }
            if (*mark == '\n') {
                body_end = mark;
                next = mark + 1;
            } else if (*mark == carriage_return && mark + 1 < end && mark[1] == '\n') {
                body_end = mark;
                next = mark + 2;
            } else if (*mark == carriage_return && mark + 1 == end) {
                return line; /* its line feed may come with the next block */
            }
            break;
        }
        if (!body_end || body_end - line >= read_limit) {
            /* A CR inside the line, a Ctrl-Z, or a line of more than one read. */
            slow_line = 1;
            continue;
        }
        /* The usual line: "Level" holds no line end, so one found lies within the line. */
        take_read(line, (size_t)(body_end - line), 1, has_level);
        line = next;
    }
    return *ended ? end : line;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: kvpriest_single_pass_peer CLASS-NAME SPHERE-CODE DATABASE\n");
        return 2;
    }
    if (!argv[2][0]) {
        fprintf(stderr, "kvpriest_single_pass_peer: an empty sphere code\n");
        return 2;
    }
    for (const char* letter = argv[2]; *letter; ++letter) {
        if (*letter >= 'a' && *letter <= 'z') admits[(unsigned char)(*letter - 'a' + 'A')] |= admits_minor;
        else admits[(unsigned char)*letter] |= admits_major;
    }
    int database = open(argv[3], O_RDONLY);
    if (database < 0) fail(argv[3]);

    put(argv[1], strlen(argv[1]));
    put(" Spells", 7);
    for (int i = 0; i < title_line_ends; ++i) put("\r\n", 2);

    size_t carried = 0; /* the unfinished line of the block before, at the buffer's start */
    int ended = 0;
    while (!ended) {
        ssize_t got = read(database, input + carried, block_size - carried);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(argv[3]);
        if (got == 0) break;
        size_t length = carried + (size_t)got;
        const char* rest = lay_out_block(input, length, &ended);
        carried = (size_t)(input + length - rest);
        if (carried > read_limit) {
            /* A line longer than one read: the byte-by-byte reader takes what there is of it. */
            slow_line = 1;
            read_bytes(rest, input + length, &ended);
            carried = 0;
        }
        memmove(input, rest, carried);
    }
    close(database);
    /* The end of the data: the unfinished line is a last read without a line feed. */
    if (!ended && carried > 0) read_bytes(input, input + carried, &ended);
    if (slow_kept > 0) take_slow_read(0);
    write_out(output, output_used);
    if (close(1) != 0) fail("standard output");
    return 0;
}
