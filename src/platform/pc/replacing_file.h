// SPDX-License-Identifier: MIT
// A file that replaces another only once it is complete: the bytes go to a temporary file beside
// the target, which takes the target's name only when every byte is on the disk. Where the file
// system has unnamed files (O_TMPFILE) the temporary file has no name until then, so that even a
// program killed outright leaves nothing behind; at the end it is linked to a temporary name and
// renamed over the target, so that the replace stays whole. Index files, profiles and PDF files
// are written this way, so that a failed or cut-off write leaves an earlier file of that name
// whole, and nothing behind: the temporary file is removed on every failure, by the destructor of
// a file never committed, and by the signal path of a program that is ending.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Whether a replacing file tries an unnamed file first (the default); the tests turn it off to
// see the named way that other file systems get.
void replacing_files_may_be_unnamed(bool allowed);

class replacing_file {
public:
    replacing_file() = default;
    ~replacing_file();
    replacing_file(replacing_file&& other) noexcept;
    replacing_file& operator=(replacing_file&& other) noexcept;
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;

    // Creates the temporary file beside path: unnamed, or ".kvp-" and six characters whatever the
    // target's name, so that any name the folder takes leaves room for it. The finished file gets the
    // permissions of the one it replaces, or those a new file would get. 0, or a negative errno:
    // -EISDIR for a folder (or a name ending in "/" that names one), -EINVAL for any other kind of
    // file that is no regular file, -EACCES for a file this user may not write (renaming over it
    // would ignore its mode), -ENAMETOOLONG for a name longer than the folder takes, and what the
    // creation said otherwise (-ENOENT for a missing folder).
    int open(const std::string& path);
    // Writes the bytes as they are; 0, or the negative errno of the first write that failed (it
    // sticks: every later write and the commit fail with it).
    int write(std::string_view bytes);
    // The temporary file's descriptor, for a writer of its own (a child process); -1 when closed.
    int descriptor() const { return fd_; }
    // Marks the file failed, for a writer outside that failed (error: a positive errno).
    void fail(int error);
    // Flushes the file to disk, gives it its name and flushes the folder. 0, or a negative errno
    // (the temporary file is then removed and the earlier file left whole).
    int commit();
    // Removes the temporary file and leaves the earlier file as it was.
    void discard();
    bool is_open() const { return fd_ >= 0; }
    // The full path the file replaces (given by open).
    const std::string& target() const { return target_; }

private:
    void forget_temporary();                       // the temporary file is gone: the signal path forgets it too
    void note_temporary(const std::string& path);  // the temporary file's name, for the signal path too
    int link_unnamed();                            // the unnamed file gets a temporary name

    int fd_ = -1;
    bool unnamed_ = false;  // the file has no name yet (O_TMPFILE)
    int error_ = 0;         // the errno value of the first failure, 0 while none
    std::string temporary_;
    std::string noted_;  // the temporary file's full path, as the signal path knows it
    std::string target_;
    off_t written_ = 0;       // bytes written so far
    off_t written_back_ = 0;  // bytes whose writeback to the disk has been started
};
