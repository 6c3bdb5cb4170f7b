// SPDX-License-Identifier: MIT
// DOS services on a POSIX file system: drive prefix and current directory, directory changes and
// searches, letter case ignored as DOS did. Text-mode files are in text_files.cpp.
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

// Directory search state: the matching entries, found all at once and handed out one by one.
static std::vector<dos_found_entry> search_results;  // the entries of the search under way
static size_t search_next;                           // the next entry to hand out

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
    int error = errno;
    std::string resolved = dos_resolve_path(path);
    if (resolved != path) {
        if (chdir(resolved.c_str()) == 0) return 0;
        error = errno;
    }
    errno = error;
    return -error;
}

std::string path_folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string path_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// The type of a folder entry: the folder's own record where it gives one, the entry's attributes
// (links followed) where it does not or where the entry is a link. -1 for an entry that is no
// file nor folder (sockets, devices, broken links). with_size reads a file's attributes anyway
// and gives its size; without it the size is 0.
static int entry_type(int folder, const struct dirent* found, bool with_size, long& size) {
    size = 0;
    if (found->d_type == DT_DIR) return dos_attribute_directory;
    bool known = found->d_type == DT_REG;
    if (!known && found->d_type != DT_UNKNOWN && found->d_type != DT_LNK) return -1;
    if (known && !with_size) return 0;
    struct stat info;
    if (fstatat(folder, found->d_name, &info, 0) != 0) return -1;
    if (S_ISDIR(info.st_mode)) return dos_attribute_directory;
    if (!S_ISREG(info.st_mode)) return -1;
    if (with_size) size = static_cast<long>(info.st_size);
    return 0;
}

// Reads a search's folder once: the entries whose names match, "." and ".." first when
// directories are asked for, the rest in the order the disk gives them. 0, or the negative errno
// of a folder that cannot be read.
static int read_search(const std::string& pattern, int attribute, bool with_sizes,
                       std::vector<dos_found_entry>& results) {
    results.clear();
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
    if (!handle) return -errno;
    int folder = dirfd(handle);
    bool want_dirs = (attribute & dos_attribute_directory) != 0;
    std::vector<dos_found_entry> dot_entries;  // "." and "..", listed first as DOS lists them
    while (struct dirent* found = readdir(handle)) {
        const char* name = found->d_name;
        bool dot_entry = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
        if (dot_entry && !want_dirs) continue;
        // Hidden names and names the mask does not take go before anything is asked of the disk.
        if (!dot_entry && (name[0] == '.' || !wildcard_match(mask.c_str(), name))) continue;
        long size;
        int type = entry_type(folder, found, with_sizes, size);
        if (type < 0 || (type == dos_attribute_directory && !want_dirs)) continue;
        if (dot_entry && type != dos_attribute_directory) continue;
        (dot_entry ? dot_entries : results).push_back({name, type, size});
    }
    closedir(handle);
    results.insert(results.begin(), dot_entries.begin(), dot_entries.end());
    return 0;
}

int dos_find_first(const std::string& pattern, int attribute, dos_found_entry& entry) {
    search_next = 0;
    int result = read_search(pattern, attribute, true, search_results);
    if (result != 0) return result;
    return dos_find_next(entry);
}

int dos_find_all(const std::string& pattern, int attribute, std::vector<dos_found_entry>& entries) {
    return read_search(pattern, attribute, false, entries);
}

int dos_find_next(dos_found_entry& entry) {
    if (search_next >= search_results.size()) return -ENOENT;
    entry = search_results[search_next++];
    return 0;
}
