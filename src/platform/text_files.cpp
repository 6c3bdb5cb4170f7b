// Text-mode files: reading drops every 13, ends the data at the first 26 and hands out lines of
// at most a given length; writing turns each line feed into 13 10 (or writes bytes as they are),
// and a replacing write takes its name only once complete and on the disk. Plain descriptors
// with buffers of our own: a run over a large database makes few system calls and copies each
// byte as few times as it can.
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/replacing_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static const size_t read_buffer_size = 1 << 18;   // bytes read ahead at a time
static const size_t small_read_buffer = 1 << 12;  // the least read-ahead: a small file's buffer
static const size_t write_flush_size = 1 << 18;   // bytes collected before each write

// An open text file.
struct text_file {
    int fd = -1;  // the descriptor; a replacing write's is its file's
    bool writing = false;
    int error = 0;                          // the errno value of a failed write or read, 0 while none
    bool ended = false;                     // reading: a Ctrl-Z or a failed read ended the data
    replacing_file replacing;               // a replacing write: the temporary file being written
    std::vector<char> buffer;               // reading: bytes read ahead
    size_t buffer_size = read_buffer_size;  // reading: the size the buffer takes at the first read
    size_t at = 0;                          // reading: next unread byte of the buffer
    size_t filled = 0;                      // reading: bytes in the buffer
    size_t clean = 0;                       // reading: bytes from the buffer's start that hold no 26 and no lone 13
    std::string scratch;                    // reading: a line that could not be handed out in place
    std::string pending;                    // writing: bytes not yet written
    size_t bytes_read = 0;                  // reading: bytes the file has given
};

static std::vector<text_file> text_files;

static int new_handle(int fd, bool writing) {
    text_file file;
    file.fd = fd;
    file.writing = writing;
    for (size_t i = 0; i < text_files.size(); ++i)
        if (text_files[i].fd < 0) {
            text_files[i] = std::move(file);
            return static_cast<int>(i);
        }
    text_files.push_back(std::move(file));
    return static_cast<int>(text_files.size() - 1);
}

static text_file* file_of(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= text_files.size() || text_files[handle].fd < 0) return nullptr;
    return &text_files[handle];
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
    // A small file (a profile) gets a buffer of its own size, not the database's read-ahead.
    size_t whole = static_cast<size_t>(info.st_size) + 1;
    if (whole < read_buffer_size)
        text_files[handle].buffer_size = whole < small_read_buffer ? small_read_buffer : whole;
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

// A read fault for tests: every text file read fails with fault_error once it has given
// fault_after bytes.
static size_t fault_after;
static int fault_error;

void text_files_fail_reads(size_t after_bytes, int error) {
    fault_after = after_bytes;
    fault_error = error;
}

// One read() into the buffer, with the test's read fault where one is set.
static ssize_t read_some(text_file& file, char* into, size_t room) {
    if (fault_error) {
        if (file.bytes_read >= fault_after) {
            errno = fault_error;
            return -1;
        }
        if (room > fault_after - file.bytes_read) room = fault_after - file.bytes_read;
    }
    ssize_t got = read(file.fd, into, room);
    if (got > 0) file.bytes_read += static_cast<size_t>(got);
    return got;
}

typedef unsigned char byte_lanes __attribute__((vector_size(16)));
typedef signed char mask_lanes __attribute__((vector_size(16)));

// The first position from `from` on that text mode cannot hand out as it is: a 26, or a 13 that
// is not followed by a 10 (one at the very end counts: what follows it is not known yet). 32
// bytes at a time, which ordinary text passes at once.
static size_t clean_until(const char* data, size_t from, size_t length) {
    size_t i = from;
    for (; i + 33 <= length; i += 32) {
        byte_lanes here, next, here2, next2;
        memcpy(&here, data + i, 16);
        memcpy(&next, data + i + 1, 16);
        memcpy(&here2, data + i + 16, 16);
        memcpy(&next2, data + i + 17, 16);
        mask_lanes bad = (here == 26) | ((here == 13) & (next != 10)) | (here2 == 26) | ((here2 == 13) & (next2 != 10));
        uint64_t halves[2];
        memcpy(halves, &bad, 16);
        if (halves[0] | halves[1]) break;
    }
    for (; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(data[i]);
        if (ch == 26 || (ch == 13 && (i + 1 >= length || data[i + 1] != '\n'))) return i;
    }
    return length;
}

// Reads more of the file into the buffer, keeping what is not read yet; false at the end of the
// data, and after a read error, which the file keeps.
static bool fill(text_file& file) {
    if (file.buffer.size() != file.buffer_size) file.buffer.resize(file.buffer_size);
    if (file.at > 0) {
        memmove(file.buffer.data(), file.buffer.data() + file.at, file.filled - file.at);
        file.filled -= file.at;
        file.clean = file.clean > file.at ? file.clean - file.at : 0;
        file.at = 0;
    }
    while (file.filled < file.buffer.size()) {
        ssize_t got = read_some(file, file.buffer.data() + file.filled, file.buffer.size() - file.filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // The data ends here; the reads that follow say why.
            file.error = errno;
            file.ended = true;
        }
        if (got <= 0) return false;
        file.filled += static_cast<size_t>(got);
        // A lone 13 at the end of the bytes so far may turn out to be part of a 13 10.
        size_t from = file.clean > 0 ? file.clean - 1 : 0;
        file.clean = clean_until(file.buffer.data(), from, file.filled);
        return true;
    }
    return true;
}

// Whether any byte of the text is 13 or 26. Eight bytes at a time, the words are first tested
// for any control byte at all, which ordinary text never holds; only such a word is looked at
// byte by byte.
static bool holds_cr_or_eof(const char* text, size_t length) {
    const uint64_t spaces = 0x2020202020202020ULL, highs = 0x8080808080808080ULL;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        if (((word - spaces) & ~word & highs) == 0) continue;
        for (size_t k = i; k < i + 8; ++k)
            if (text[k] == 13 || text[k] == 26) return true;
    }
    if (length >= 8 && i < length) {
        // The last few bytes: one more word, ending at the text's end.
        uint64_t word;
        memcpy(&word, text + length - 8, 8);
        if (((word - spaces) & ~word & highs) == 0) return false;
    }
    for (; i < length; ++i)
        if (text[i] == 13 || text[i] == 26) return true;
    return false;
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
        if (const void* cr = memchr(start, 13, take)) take = static_cast<size_t>(static_cast<const char*>(cr) - start);
        if (const void* eof = memchr(start, 26, take))
            take = static_cast<size_t>(static_cast<const char*>(eof) - start);
        line.append(start, take);
        file->at += take;
        if (take == span) continue;
        char ch = start[take];
        file->at += 1;
        if (ch == 13) continue;
        if (ch == 26) {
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

int text_read_line_view(int handle, std::string_view& line, int limit) {
    text_file* file = file_of(handle);
    if (!file || file->writing || file->ended) return no_line(file);
    // The usual line lies whole in the buffer: text, perhaps one 13 before its line feed, and no
    // 13 or 26 within. It is handed out in place, its 13 overwritten by the line feed.
    size_t available = file->filled - file->at;
    if (available < static_cast<size_t>(limit) && fill(*file)) available = file->filled - file->at;
    size_t span = available < static_cast<size_t>(limit) ? available : static_cast<size_t>(limit);
    char* start = file->buffer.data() + file->at;
    char* feed = span ? static_cast<char*>(memchr(start, '\n', span)) : nullptr;
    if (feed) {
        size_t segment = static_cast<size_t>(feed - start);
        bool carriage_return = segment > 0 && start[segment - 1] == 13;
        size_t body = carriage_return ? segment - 1 : segment;
        // Within the clean part of the buffer every 13 is part of a line end: nothing to look for.
        if (file->at + segment < file->clean || !holds_cr_or_eof(start, body)) {
            start[body] = '\n';
            line = std::string_view(start, body + 1);
            file->at += segment + 1;
            return 0;
        }
    }
    int result = text_read_line(handle, file->scratch, limit);
    line = file->scratch;
    return result;
}

int descriptor_write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t done = write(fd, bytes, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                struct pollfd ready = {fd, POLLOUT, 0};
                poll(&ready, 1, -1);
                continue;
            }
            return -errno;
        }
        if (done == 0) {
            errno = EIO;
            return -EIO;
        }
        bytes += done;
        count -= static_cast<size_t>(done);
    }
    return 0;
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
    } else if (close(file->fd) != 0 && file->writing && error == 0) {
        error = errno;
    }
    file->fd = -1;
    std::vector<char>().swap(file->buffer);
    std::string().swap(file->pending);
    std::string().swap(file->scratch);
    if (error) errno = error;
    return error ? -error : 0;
}
