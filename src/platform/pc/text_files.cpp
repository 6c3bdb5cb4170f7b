// SPDX-License-Identifier: MIT
// Text-mode files: reading drops every 13, ends the data at the first 26 and hands out lines of
// at most a given length; writing turns each line feed into 13 10 (or writes bytes as they are),
// and a replacing write takes its name only once complete and on the disk. Plain descriptors
// with buffers of our own: a run over a large database makes few system calls, and the usual
// line is found, looked through and handed out in one pass over its bytes. Bytes in memory read
// as a file through the same code.
#include "platform/byte_lanes.h"
#include "platform/pc/replacing_file.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static const size_t read_buffer_size = 1 << 18;   // bytes read ahead at a time
static const size_t small_read_buffer = 1 << 12;  // the least read-ahead: a small file's buffer
static const size_t write_flush_size = 1 << 18;   // bytes collected before each write
static const char ctrl_z = 26;                    // ends the data
static const char carriage_return = 13;           // dropped wherever it stands
static const size_t scan_room = 2 * lane_count;   // behind the data: what the line scan's loads may reach

// An open text file.
struct text_file {
    bool open = false;  // the handle is in use
    int fd = -1;        // the descriptor (-1 for bytes read from memory); a replacing write's is its file's
    bool writing = false;
    int error = 0;                          // the errno value of a failed write or read, 0 while none
    bool ended = false;                     // reading: a Ctrl-Z or a failed read ended the data
    bool all_read = false;                  // reading: the file's end has been read, the rest is in the buffer
    replacing_file replacing;               // a replacing write: the temporary file being written
    std::string_view source;                // reading from memory: the bytes, read as a file's
    size_t source_at = 0;                   // reading from memory: the next byte a read gives
    std::vector<char> buffer;               // reading: bytes read ahead, then scan_room bytes of room
    size_t buffer_size = read_buffer_size;  // reading: the bytes read ahead at most
    size_t at = 0;                          // reading: next unread byte of the buffer
    size_t filled = 0;                      // reading: bytes in the buffer
    std::string scratch;                    // reading: a line that could not be handed out in place
    std::string pending;                    // writing: bytes not yet written
    size_t bytes_read = 0;                  // reading: bytes the file has given
};

static std::vector<text_file> text_files;  // the open text files, by handle
// A read fault for tests: every text file read fails with fault_error once it has given
// fault_after bytes.
static size_t fault_after;  // bytes a file gives before its reads fail
static int fault_error;     // the errno value of a failed read; 0: no fault

static int new_handle(int fd, bool writing) {
    text_file file;
    file.open = true;
    file.fd = fd;
    file.writing = writing;
    for (size_t i = 0; i < text_files.size(); ++i)
        if (!text_files[i].open) {
            text_files[i] = std::move(file);
            return static_cast<int>(i);
        }
    text_files.push_back(std::move(file));
    return static_cast<int>(text_files.size() - 1);
}

static text_file* file_of(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= text_files.size() || !text_files[handle].open) return nullptr;
    return &text_files[handle];
}

// A small file (a profile) gets a buffer of its own size, not the database's read-ahead.
static void size_read_ahead(text_file& file, size_t length) {
    size_t whole = length + 1;
    if (whole < read_buffer_size) file.buffer_size = whole < small_read_buffer ? small_read_buffer : whole;
}

int text_open_read(const std::string& path) {
    // Opened without blocking (a FIFO must not hang the program) and taken only when it is a
    // regular file: a FIFO, a device or a folder is no text file.
    int fd = open(dos_resolve_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -errno;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int reason = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = reason;
        return -reason;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int handle = new_handle(fd, false);
    size_read_ahead(text_files[handle], static_cast<size_t>(info.st_size));
    return handle;
}

// A stream's descriptor: standard input for "-" (a copy of it, so that closing the file leaves
// standard input open), else the file opened blocking, as a FIFO needs a writer to give data.
// A regular file, a pipe or a FIFO; a device, a socket or a folder is refused.
static int open_stream(const std::string& path) {
    int fd = path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (path != "-") {
        struct stat named;
        std::string resolved = dos_resolve_path(path);
        if (stat(resolved.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISFIFO(named.st_mode)) {
            errno = S_ISDIR(named.st_mode) ? EISDIR : EINVAL;
            return -errno;
        }
        fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return -errno;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
        (path != "-" && !S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))) {
        int reason = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = reason;
        return -reason;
    }
    return fd;
}

bool text_path_is_stream(const std::string& path) {
    struct stat info;
    return path == "-" || (stat(dos_resolve_path(path).c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

int text_open_stream(const std::string& path) {
    int fd = open_stream(path);
    if (fd < 0) return fd;
    int handle = new_handle(fd, false);
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        size_read_ahead(text_files[handle], static_cast<size_t>(info.st_size));
    return handle;
}

int stream_read_all(const std::string& path, std::string& bytes, size_t limit) {
    bytes.clear();
    int fd = open_stream(path);
    if (fd < 0) return fd;
    int error = 0;
    std::vector<char> piece(small_read_buffer * 16);
    for (;;) {
        ssize_t got = read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        if (bytes.size() + static_cast<size_t>(got) > limit) {
            error = EFBIG;
            break;
        }
        bytes.append(piece.data(), static_cast<size_t>(got));
    }
    close(fd);
    if (error) {
        bytes.clear();
        errno = error;
        return -error;
    }
    return 0;
}

int text_open_bytes(std::string_view bytes) {
    int handle = new_handle(-1, false);
    text_files[handle].source = bytes;
    // Bytes that cannot grow need no more room than they take, up to the database's read-ahead.
    if (bytes.size() < read_buffer_size) text_files[handle].buffer_size = bytes.size() + 1;
    return handle;
}

int text_open_write(const std::string& path) {
    int fd = open(dos_resolve_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -errno;
    return new_handle(fd, true);
}

int text_open_replace(const std::string& path) {
    replacing_file file;
    int result = file.open(dos_resolve_path(path));
    if (result != 0) return result;
    int handle = new_handle(file.descriptor(), true);
    text_files[handle].replacing = std::move(file);
    return handle;
}

void text_files_fail_reads(size_t after_bytes, int error) {
    fault_after = after_bytes;
    fault_error = error;
}

// One read() into the buffer (or the next bytes of a file read from memory), with the test's read
// fault where one is set.
static ssize_t read_some(text_file& file, char* into, size_t room) {
    if (fault_error) {
        if (file.bytes_read >= fault_after) {
            errno = fault_error;
            return -1;
        }
        if (room > fault_after - file.bytes_read) room = fault_after - file.bytes_read;
    }
    ssize_t got;
    if (file.fd < 0) {
        size_t left = file.source.size() - file.source_at;
        size_t taken = left < room ? left : room;
        memcpy(into, file.source.data() + file.source_at, taken);
        file.source_at += taken;
        got = static_cast<ssize_t>(taken);
    } else {
        got = read(file.fd, into, room);
    }
    if (got > 0) file.bytes_read += static_cast<size_t>(got);
    return got;
}

// Reads more of the file into the buffer, keeping what is not read yet; false at the end of the
// data, and after a read error, which the file keeps.
static bool fill(text_file& file) {
    if (file.all_read) return false;
    if (file.buffer.size() != file.buffer_size + scan_room) file.buffer.resize(file.buffer_size + scan_room);
    if (file.at > 0) {
        memmove(file.buffer.data(), file.buffer.data() + file.at, file.filled - file.at);
        file.filled -= file.at;
        file.at = 0;
    }
    while (file.filled < file.buffer_size) {
        ssize_t got = read_some(file, file.buffer.data() + file.filled, file.buffer_size - file.filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // The data ends here; the reads that follow say why.
            file.error = errno;
            file.ended = true;
        }
        if (got == 0) file.all_read = true;
        if (got <= 0) return false;
        file.filled += static_cast<size_t>(got);
        return true;
    }
    return true;
}

// What a read that gave no line says: the end of the data, or the read error that ended it.
static int no_line(const text_file* file) {
    if (!file || file->writing) return -EBADF;
    return file->error ? -file->error : text_end_of_data;
}

int text_read_line(int handle, std::string& line, int limit) {
    line.clear();
    text_file* file = file_of(handle);
    if (!file || file->writing || file->ended) return no_line(file);
    size_t room = limit > 0 ? static_cast<size_t>(limit) : 0;
    while (line.size() < room) {
        if (file->at == file->filled && !fill(*file)) break;
        const char* start = file->buffer.data() + file->at;
        size_t available = file->filled - file->at;
        size_t wanted = room - line.size();
        size_t span = available < wanted ? available : wanted;
        // The run of ordinary bytes up to the next line feed, 13 or 26, one piece at a time.
        const char* feed = static_cast<const char*>(memchr(start, '\n', span));
        size_t take = feed ? static_cast<size_t>(feed - start) : span;
        if (const void* cr = memchr(start, carriage_return, take))
            take = static_cast<size_t>(static_cast<const char*>(cr) - start);
        if (const void* eof = memchr(start, ctrl_z, take))
            take = static_cast<size_t>(static_cast<const char*>(eof) - start);
        line.append(start, take);
        file->at += take;
        if (take == span) continue;
        char ch = start[take];
        file->at += 1;
        if (ch == carriage_return) continue;
        if (ch == ctrl_z) {
            file->ended = true;
            break;
        }
        line += '\n';
        break;
    }
    // A read error loses the rest of the line: what came before it is not handed out as a line.
    if (file->error) {
        line.clear();
        return -file->error;
    }
    return line.empty() ? no_line(file) : 0;
}

// Whether word stands at text[at, window).
static bool word_at(const char* text, size_t at, size_t window, std::string_view word) {
    if (at + word.size() > window) return false;
    for (size_t k = 1; k < word.size(); ++k)
        if (text[at + k] != word[k]) return false;
    return true;
}

// The first byte of text[0, window) that text mode has to look at: a line feed, a 13 or a 26;
// window when there is none. Thirty-two bytes at a time (the buffer has room for the last loads to
// reach past the window); every control byte up to 26 stops the lanes, and the few that are none
// of the three (a tab, a form feed) are passed over. On the way, each place where word begins
// before that byte sets holds_word.
static size_t scan_line(const char* text, size_t window, std::string_view word, bool& holds_word) {
    // Without a word the lanes look for control bytes twice: nothing more to stop at.
    const unsigned char first = word.empty() ? ctrl_z : static_cast<unsigned char>(word[0]);
    for (size_t block = 0; block < window; block += 2 * lane_count) {
        byte_lanes low = load_lanes(text + block), high = load_lanes(text + block + lane_count);
        unsigned low_marks = lane_bits((low <= ctrl_z) | (low == first));
        unsigned high_marks = lane_bits((high <= ctrl_z) | (high == first));
        for (unsigned marks = low_marks | high_marks << lane_count; marks != 0; marks &= marks - 1) {
            size_t at = block + first_lane(marks);
            if (at >= window) return window;
            char ch = text[at];
            if (ch == '\n' || ch == carriage_return || ch == ctrl_z) return at;
            if (static_cast<unsigned char>(ch) == first && word_at(text, at, window, word)) holds_word = true;
        }
    }
    return window;
}

int text_read_lines(int handle, text_line* lines, int most, int limit, std::string_view word) {
    text_file* file = file_of(handle);
    if (!file || file->writing || file->ended) {
        int result = no_line(file);
        return result == text_end_of_data ? 0 : result;
    }
    size_t room = limit > 0 ? static_cast<size_t>(limit) : 0;
    int count = 0;
    while (count < most) {
        // The usual line lies whole in the buffer: text, perhaps one 13 before its line feed, and
        // no 13 or 26 within; at most room characters once the 13 is dropped. It is handed out in
        // place, its 13 overwritten by the line feed. One more byte than room is looked at: the 13.
        size_t available = file->filled - file->at;
        if (available <= room && !file->all_read) {
            // Reading more moves the buffer's bytes: the lines found so far go out first.
            if (count > 0) break;
            if (fill(*file)) available = file->filled - file->at;
        }
        size_t window = available < room + 1 ? available : room + 1;
        char* start = file->buffer.data() + file->at;
        bool holds_word = false;
        size_t end = scan_line(start, window, word, holds_word);
        size_t next = 0;  // where the next line begins
        if (end < window && start[end] == '\n' && end < room) next = end + 1;
        else if (end + 1 < window && start[end] == carriage_return && start[end + 1] == '\n') next = end + 2;
        if (next == 0) break;
        start[end] = '\n';
        lines[count++] = {std::string_view(start, end + 1), holds_word};
        file->at += next;
    }
    if (count > 0 || most <= 0) return count;
    // Anything else (a 13 or a 26 inside the line, a line longer than one read, the data's last
    // line without a line feed) is read byte by byte, as the one line of this call.
    int result = text_read_line(handle, file->scratch, limit);
    if (result == text_end_of_data) return 0;
    if (result < 0) return result;
    std::string_view line = file->scratch;
    lines[0] = {line, !word.empty() && line.find(word) != std::string_view::npos};
    return 1;
}

int text_read_line_view(int handle, std::string_view& line, int limit, std::string_view word, bool& holds_word) {
    text_line read;
    int got = text_read_lines(handle, &read, 1, limit, word);
    line = got == 1 ? read.text : std::string_view();
    holds_word = got == 1 && read.holds_word;
    if (got == 0) return text_end_of_data;
    return got < 0 ? got : 0;
}

int text_read_line_view(int handle, std::string_view& line, int limit) {
    bool holds_nothing;
    return text_read_line_view(handle, line, limit, std::string_view(), holds_nothing);
}

// Writes bytes to the file; a failure marks the file failed.
static void write_bytes(text_file& file, const char* data, size_t length) {
    if (file.error || length == 0) return;
    int result = file.replacing.is_open() ? file.replacing.write(std::string_view(data, length))
                                          : descriptor_write_all(file.fd, data, length);
    if (result != 0) file.error = -result;
}

// Writes all pending bytes.
static void flush(text_file& file) {
    write_bytes(file, file.pending.data(), file.pending.size());
    file.pending.clear();
}

int text_write(int handle, std::string_view text) {
    text_file* file = file_of(handle);
    if (!file || !file->writing) return -EBADF;
    std::string& out = file->pending;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        const char* feed = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
        if (!feed) {
            out.append(at, static_cast<size_t>(end - at));
            break;
        }
        out.append(at, static_cast<size_t>(feed - at));
        out.append("\r\n", 2);
        at = feed + 1;
    }
    if (out.size() >= write_flush_size) flush(*file);
    return file->error ? -file->error : 0;
}

int text_write_raw(int handle, std::string_view bytes) {
    text_file* file = file_of(handle);
    if (!file || !file->writing) return -EBADF;
    if (bytes.size() >= write_flush_size) {
        // A large block goes out as it is, without a copy.
        flush(*file);
        write_bytes(*file, bytes.data(), bytes.size());
    } else {
        file->pending.append(bytes.data(), bytes.size());
        if (file->pending.size() >= write_flush_size) flush(*file);
    }
    return file->error ? -file->error : 0;
}

int text_close(int handle) {
    text_file* file = file_of(handle);
    if (!file) return -EBADF;
    if (file->writing) flush(*file);
    int error = file->writing ? file->error : 0;
    if (file->replacing.is_open()) {
        // The temporary file takes its name only when every write succeeded.
        if (error) {
            file->replacing.discard();
        } else {
            int result = file->replacing.commit();
            if (result != 0) error = -result;
        }
    } else if (file->fd >= 0 && close(file->fd) != 0 && file->writing && error == 0) {
        error = errno;
    }
    file->open = false;
    file->fd = -1;
    file->source = std::string_view();
    std::vector<char>().swap(file->buffer);
    std::string().swap(file->pending);
    std::string().swap(file->scratch);
    if (error) errno = error;
    return error ? -error : 0;
}
