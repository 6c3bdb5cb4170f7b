// DOS services on a POSIX file system: drive prefix and current directory, directory changes and
// searches, letter case ignored as DOS did, and text-mode files.
#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

std::string dos_drive_prefix() { return "/"; }

std::string dos_current_directory() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    std::string path = buffer.data();
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    return path;
}

static bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Finds a name in a directory ignoring letter case; empty when there is none.
static std::string match_case(const std::string& dir, const std::string& name) {
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) return "";
    std::string found;
    while (struct dirent* entry = readdir(handle)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(handle);
    return found;
}

std::string dos_resolve_path(const std::string& path) {
    if (path.empty() || exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t start = path[0] == '/' ? 1 : 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty()) {
            std::string candidate = resolved + part;
            if (!exists(candidate) && part != "." && part != "..") {
                std::string dir = resolved.empty() ? "." : resolved;
                std::string match = match_case(dir, part);
                if (match.empty()) return path;
                candidate = resolved + match;
            }
            resolved = candidate;
            if (end < path.size()) resolved += "/";
        } else if (end < path.size() && !resolved.empty() && resolved.back() != '/') {
            resolved += "/";
        }
        start = end + 1;
    }
    return resolved;
}

int dos_change_directory(const std::string& path) {
    if (chdir(path.c_str()) == 0) return 0;
    std::string resolved = dos_resolve_path(path);
    if (resolved != path && chdir(resolved.c_str()) == 0) return 0;
    return -1;
}

std::string dos_real_path(const std::string& path) {
    char* real = realpath(dos_resolve_path(path).c_str(), nullptr);
    if (!real) return "";
    std::string result = real;
    free(real);
    return result;
}

bool dos_folder_listable(const std::string& path) {
    DIR* handle = opendir(dos_resolve_path(path).c_str());
    if (!handle) return false;
    closedir(handle);
    return true;
}

// Directory search state: the matching entries, found all at once and handed out one by one.
static std::vector<dos_found_entry> search_results;
static size_t search_next;

// DOS wildcard match ignoring letter case: "*" any run, "?" any one character; "*.*" matches
// every name, with or without a dot.
static bool wildcard_match(const char* pattern, const char* name) {
    if (*pattern == 0) return *name == 0;
    if (*pattern == '*') {
        if (pattern[1] == '.' && pattern[2] == '*' && pattern[3] == 0) return true;
        for (const char* rest = name;; ++rest) {
            if (wildcard_match(pattern + 1, rest)) return true;
            if (*rest == 0) return false;
        }
    }
    if (*name == 0) {
        // "NAME.*" also matches "NAME" without an extension
        return pattern[0] == '.' && pattern[1] == '*' && pattern[2] == 0;
    }
    if (*pattern == '?' || tolower(static_cast<unsigned char>(*pattern)) == tolower(static_cast<unsigned char>(*name)))
        return wildcard_match(pattern + 1, name + 1);
    return false;
}

int dos_find_first(const std::string& pattern, int attribute, dos_found_entry& entry) {
    search_results.clear();
    search_next = 0;
    std::string dir = ".";
    std::string mask = pattern;
    size_t slash = pattern.rfind('/');
    if (slash != std::string::npos) {
        dir = pattern.substr(0, slash);
        if (dir.empty()) dir = "/";
        mask = pattern.substr(slash + 1);
    }
    dir = dos_resolve_path(dir);
    DIR* handle = opendir(dir.c_str());
    if (!handle) return -1;
    while (struct dirent* found = readdir(handle)) {
        std::string name = found->d_name;
        bool dot_entry = name == "." || name == "..";
        if (!dot_entry && name[0] == '.') continue;  // hidden names
        struct stat info;
        if (stat((dir + "/" + name).c_str(), &info) != 0) continue;
        bool is_dir = S_ISDIR(info.st_mode);
        if (!is_dir && !S_ISREG(info.st_mode)) continue;  // sockets, devices and the like
        bool want_dirs = (attribute & dos_attribute_directory) != 0;
        if (is_dir && !want_dirs) continue;
        if (!dot_entry && !wildcard_match(mask.c_str(), name.c_str())) continue;
        if (dot_entry && !(is_dir && want_dirs)) continue;
        search_results.push_back(
            {name, is_dir ? dos_attribute_directory : 0, is_dir ? 0L : static_cast<long>(info.st_size)});
    }
    closedir(handle);
    // "." and ".." first, as DOS lists them; the rest in the order the disk gives them.
    std::stable_partition(search_results.begin(), search_results.end(),
                          [](const dos_found_entry& e) { return e.name == "." || e.name == ".."; });
    return dos_find_next(entry);
}

int dos_find_next(dos_found_entry& entry) {
    if (search_next >= search_results.size()) return -1;
    entry = search_results[search_next++];
    return 0;
}

// Open text files: the stream, whether it is written, and whether any write failed.
struct text_file {
    FILE* stream = nullptr;
    bool writing = false;
    bool failed = false;
    bool ended = false;        // Ctrl-Z seen: the data has ended
    std::string temp_path;     // a replacing write: the temporary file being written
    std::string final_path;    // a replacing write: the name it takes once complete
    std::vector<char> buffer;  // reading: bytes read ahead from the stream
    size_t at = 0;             // reading: next unread byte of the buffer
    size_t filled = 0;         // reading: bytes in the buffer
    std::string converted;     // writing: the text with its line ends made 13 10
    std::string scratch;       // reading: a line that could not be handed out in place
};

static const size_t stream_buffer_size = 1 << 16;
static std::vector<text_file> text_files;

static int new_handle(FILE* stream, bool writing) {
    text_file file;
    file.stream = stream;
    file.writing = writing;
    for (size_t i = 0; i < text_files.size(); ++i)
        if (!text_files[i].stream) {
            text_files[i] = file;
            return static_cast<int>(i);
        }
    text_files.push_back(file);
    return static_cast<int>(text_files.size() - 1);
}

static text_file* file_of(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= text_files.size() || !text_files[handle].stream) return nullptr;
    return &text_files[handle];
}

int text_open_read(const std::string& path) {
    // Opened without blocking (a FIFO must not hang the program) and taken only when it is a
    // regular file: a FIFO, a device or a folder is no text file.
    int fd = open(dos_resolve_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int reason = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = reason;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        close(fd);
        return -1;
    }
    return new_handle(stream, false);
}

int text_open_write(const std::string& path) {
    FILE* stream = fopen(dos_resolve_path(path).c_str(), "wb");
    if (!stream) return -1;
    return new_handle(stream, true);
}

// Temporary files of replacing writes still open, for the signal path to remove: fixed slots,
// so that reading them needs no allocation.
static const int temporary_slots = 8;
static char temporary_paths[temporary_slots][PATH_MAX];
static volatile sig_atomic_t temporary_used[temporary_slots];

static void note_temporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (int i = 0; i < temporary_slots; ++i) {
        if (temporary_used[i]) continue;
        memcpy(temporary_paths[i], path.c_str(), path.size() + 1);
        temporary_used[i] = 1;
        return;
    }
}

static void forget_temporary(const std::string& path) {
    for (int i = 0; i < temporary_slots; ++i)
        if (temporary_used[i] && path == temporary_paths[i]) temporary_used[i] = 0;
}

void temporary_files_remove() {
    for (int i = 0; i < temporary_slots; ++i)
        if (temporary_used[i]) {
            unlink(temporary_paths[i]);
            temporary_used[i] = 0;
        }
}

int text_open_replace(const std::string& path) {
    std::string final_path = dos_resolve_path(path);
    size_t slash = final_path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : final_path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
    if (base.empty()) return -1;
    // The finished file gets the permissions of the one it replaces, or those a newly created file
    // would get. A file the user may not write is not replaced (renaming over it would ignore its
    // mode), nor is anything that is not a regular file.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat existing;
    if (lstat(final_path.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode) && stat(final_path.c_str(), &existing) != 0) return -1;
        if (!S_ISREG(existing.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (access(final_path.c_str(), W_OK) != 0) return -1;
        mode = existing.st_mode & 07777;
    }
    std::string pattern = dir + "/.kvpriest-" + base + "-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back(0);
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    note_temporary(temp.data());
    FILE* stream = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!stream) {
        close(fd);
        unlink(temp.data());
        forget_temporary(temp.data());
        return -1;
    }
    setvbuf(stream, nullptr, _IOFBF, stream_buffer_size);
    int handle = new_handle(stream, true);
    text_files[handle].temp_path = temp.data();
    text_files[handle].final_path = final_path;
    return handle;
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

int text_read_line(int handle, std::string& line, int limit) {
    line.clear();
    text_file* file = file_of(handle);
    if (!file || file->writing || file->ended) return -1;
    size_t room = limit > 0 ? static_cast<size_t>(limit) : 0;
    while (line.size() < room) {
        if (file->at == file->filled) {
            if (file->buffer.size() != stream_buffer_size) file->buffer.resize(stream_buffer_size);
            file->filled = fread(file->buffer.data(), 1, stream_buffer_size, file->stream);
            file->at = 0;
            if (file->filled == 0) break;
        }
        const char* start = file->buffer.data() + file->at;
        size_t available = file->filled - file->at;
        size_t wanted = room - line.size();
        size_t span = available < wanted ? available : wanted;
        // The usual line: text, perhaps one 13 before its line feed, and no 13 or 26 within.
        const char* feed = static_cast<const char*>(memchr(start, '\n', span));
        size_t segment = feed ? static_cast<size_t>(feed - start) : span;
        size_t body = feed && segment > 0 && start[segment - 1] == 13 ? segment - 1 : segment;
        if (!holds_cr_or_eof(start, body)) {
            line.append(start, body);
            if (feed) {
                file->at += segment + 1;
                line += '\n';
                break;
            }
            file->at += segment;
            continue;
        }
        // Otherwise the run of ordinary bytes up to the next 13 or 26, one piece at a time.
        size_t take = segment;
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
    return line.empty() ? -1 : 0;
}

int text_read_line_view(int handle, std::string_view& line, int limit) {
    text_file* file = file_of(handle);
    if (!file || file->writing || file->ended) return -1;
    // The usual line lies whole in the buffer: text, perhaps one 13 before its line feed, and no
    // 13 or 26 within. It is handed out in place, its 13 overwritten by the line feed.
    size_t available = file->filled - file->at;
    size_t span = available < static_cast<size_t>(limit) ? available : static_cast<size_t>(limit);
    char* start = file->buffer.data() + file->at;
    char* feed = span ? static_cast<char*>(memchr(start, '\n', span)) : nullptr;
    if (feed) {
        size_t segment = static_cast<size_t>(feed - start);
        bool carriage_return = segment > 0 && start[segment - 1] == 13;
        size_t body = carriage_return ? segment - 1 : segment;
        if (!holds_cr_or_eof(start, body)) {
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

int text_write(int handle, std::string_view text) {
    text_file* file = file_of(handle);
    if (!file || !file->writing) return -1;
    std::string& out = file->converted;
    out.clear();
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
    if (fwrite(out.data(), 1, out.size(), file->stream) != out.size()) file->failed = true;
    return file->failed ? -1 : 0;
}

// Makes a rename in a folder durable; file systems that cannot sync a folder are left as they are.
static void sync_folder(const std::string& file_path) {
    size_t slash = file_path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : file_path.substr(0, slash == 0 ? 1 : slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int text_close(int handle) {
    text_file* file = file_of(handle);
    if (!file) return -1;
    bool failed = file->failed;
    if (file->writing && fflush(file->stream) != 0) failed = true;
    // A replacing write reaches the disk before it takes the name, so that a power cut leaves the
    // old file or the new one, never an empty one.
    if (!file->temp_path.empty() && !failed && fsync(fileno(file->stream)) != 0) failed = true;
    if (fclose(file->stream) != 0) failed = true;
    file->stream = nullptr;
    if (!file->temp_path.empty()) {
        if (!failed && rename(file->temp_path.c_str(), file->final_path.c_str()) != 0) failed = true;
        if (failed) unlink(file->temp_path.c_str());
        else sync_folder(file->final_path);
        forget_temporary(file->temp_path);
        file->temp_path.clear();
    }
    return failed ? -1 : 0;
}
