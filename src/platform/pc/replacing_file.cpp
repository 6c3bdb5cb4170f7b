// SPDX-License-Identifier: MIT
// replacing_file: the unnamed file (or the named temporary file) beside its target, its
// permissions, the writes with their writeback started as they go, the flushes before and after
// the rename, and the registration with the signal path.
#include "platform/pc/replacing_file.h"

#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

static const off_t writeback_step = 1 << 20;     // bytes handed to the disk at a time while writing
static const char temporary_prefix[] = ".kvp-";  // the temporary file: ".kvp-" and six random characters

// Signals held off while a temporary file is created and noted for the signal path, so that no
// ending signal can come between the two and leave the file behind.
class signals_held {
public:
    signals_held() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t previous_;
};

// Temporary files of replacing writes still open, for the signal path to remove: fixed slots,
// so that reading them needs no allocation.
static const int temporary_slots = 8;
static char temporary_paths[temporary_slots][PATH_MAX];
static volatile sig_atomic_t temporary_used[temporary_slots];

void temporary_file_note(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (int i = 0; i < temporary_slots; ++i) {
        if (temporary_used[i]) continue;
        memcpy(temporary_paths[i], path.c_str(), path.size() + 1);
        temporary_used[i] = 1;
        return;
    }
}

void temporary_file_forget(const std::string& path) {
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

static bool unnamed_allowed = true;

void replacing_files_may_be_unnamed(bool allowed) { unnamed_allowed = allowed; }

replacing_file::~replacing_file() { discard(); }

void replacing_file::forget_temporary() {
    temporary_file_forget(noted_);
    noted_.clear();
    temporary_.clear();
}

replacing_file::replacing_file(replacing_file&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      unnamed_(other.unnamed_),
      error_(other.error_),
      temporary_(std::move(other.temporary_)),
      noted_(std::move(other.noted_)),
      target_(std::move(other.target_)),
      written_(other.written_),
      written_back_(other.written_back_) {
    other.temporary_.clear();
    other.noted_.clear();
}

replacing_file& replacing_file::operator=(replacing_file&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        unnamed_ = other.unnamed_;
        error_ = other.error_;
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
        noted_ = std::move(other.noted_);
        other.noted_.clear();
        target_ = std::move(other.target_);
        written_ = other.written_;
        written_back_ = other.written_back_;
    }
    return *this;
}

int replacing_file::open(const std::string& path) {
    discard();
    error_ = 0;
    written_ = written_back_ = 0;
    target_ = path;
    std::string name = path_name_of(path);
    if (name.empty() || name == "." || name == "..") {
        // A folder's name: the file would be the folder itself.
        struct stat folder;
        int error = stat(path.empty() ? "." : path.c_str(), &folder) == 0 ? EISDIR : errno;
        errno = error;
        return -error;
    }
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat existing;
    if (lstat(path.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode) && stat(path.c_str(), &existing) != 0) return -errno;
        if (S_ISDIR(existing.st_mode) || !S_ISREG(existing.st_mode)) {
            errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
            return -errno;
        }
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return -errno;
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return -errno;  // a name the folder cannot hold, a folder that cannot be searched
    }
    // An unnamed file where the file system has them: a program killed outright (SIGKILL, a
    // power cut) leaves nothing behind. Elsewhere a hidden temporary name, which the signal path
    // removes.
    fd_ = unnamed_allowed ? ::open(path_folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    unnamed_ = fd_ >= 0;
    if (!unnamed_) {
        std::string pattern = path_folder_of(path) + "/" + temporary_prefix + "XXXXXX";
        std::vector<char> temporary(pattern.begin(), pattern.end());
        temporary.push_back('\0');
        signals_held held;
        fd_ = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd_ < 0) return -errno;
        note_temporary(temporary.data());
    }
    if (fchmod(fd_, mode) != 0) {
        int error = errno;
        discard();
        errno = error;
        return -error;
    }
    return 0;
}

void replacing_file::note_temporary(const std::string& path) {
    temporary_ = path;
    // The signal path may run in another current folder: it gets the full path.
    noted_ = temporary_[0] == '/' ? temporary_ : "/" + dos_current_directory() + "/" + temporary_;
    temporary_file_note(noted_);
}

// A random name beside the target: ".kvp-" and six letters or digits.
static std::string random_temporary_name(const std::string& folder) {
    static const char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761UL ^ static_cast<unsigned long>(clock());
        for (unsigned char& byte : random) byte = static_cast<unsigned char>(seed >>= 5);
    }
    std::string name = folder + "/" + temporary_prefix;
    for (unsigned char byte : random) name += characters[byte % (sizeof characters - 1)];
    return name;
}

// Gives the unnamed file a temporary name beside the target (the rename over the target then
// replaces it whole). 0, or the errno of the link that failed.
int replacing_file::link_unnamed() {
    std::string proc_path = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = random_temporary_name(path_folder_of(target_));
        signals_held held;
        // Without privileges only the /proc path links an unnamed file; AT_EMPTY_PATH where it
        // is allowed.
        if (linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
            (errno != EEXIST && linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
            note_temporary(name);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int replacing_file::write(std::string_view bytes) {
    if (fd_ < 0 && error_ == 0) error_ = EBADF;
    if (error_) return -error_;
    int result = descriptor_write_all(fd_, bytes.data(), bytes.size());
    if (result != 0) {
        error_ = -result;
        return result;
    }
    written_ += static_cast<off_t>(bytes.size());
    // The disk writes of each full step start as it goes, so that the flush before the rename
    // has little left to wait for.
    if (written_ - written_back_ >= writeback_step) {
        sync_file_range(fd_, written_back_, written_ - written_back_, SYNC_FILE_RANGE_WRITE);
        written_back_ = written_;
    }
    return 0;
}

void replacing_file::fail(int error) {
    if (error_ == 0) error_ = error ? error : EIO;
}

int replacing_file::commit() {
    if (fd_ < 0) return -(error_ ? error_ : EBADF);
    // The data reaches the disk before it takes the name, so that a power cut leaves the old
    // file or the new one, never an empty one.
    if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
    if (error_ == 0 && unnamed_) error_ = link_unnamed();
    if (close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ == 0 && rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_) {
        int error = error_;
        discard();
        error_ = error;
        errno = error;
        return -error;
    }
    forget_temporary();
    // The rename itself is made durable; a file system that cannot flush a folder is left so.
    int folder = ::open(path_folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return 0;
}

void replacing_file::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        forget_temporary();
    }
}
