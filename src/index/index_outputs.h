// SPDX-License-Identifier: MIT
// The destinations of an index run that need no screen: a file that replaces its earlier version
// only once the index is complete, a descriptor (standard output), and a printer job to a
// printer destination (a device, a file or FIFO, a PDF file, a CUPS queue).
#pragma once

#include "index/index_run.h"
#include "platform/pc/replacing_file.h"
#include "platform/platform.h"
#include "platform/printer/printer_devices.h"

#include <string>

// A file replaced only once the index is complete, at the path exactly as given.
class replacing_file_output : public index_output {
public:
    explicit replacing_file_output(const std::string& path) : path_(path) {}
    int open() override;
    int write(std::string_view bytes) override { return file_.write(bytes); }
    int finish(bool complete) override;
    std::string file_path() const override { return path_; }
    // The path as the file was opened, and whether it took that name.
    const std::string& path() const { return file_.target(); }
    bool written() const { return written_; }

private:
    std::string path_;
    replacing_file file_;
    bool written_ = false;
};

// A descriptor that is written as it is, never closed (standard output).
class descriptor_output : public index_output {
public:
    explicit descriptor_output(int fd) : fd_(fd) {}
    int open() override { return 0; }
    int write(std::string_view bytes) override { return descriptor_write_all(fd_, bytes.data(), bytes.size()); }
    int finish(bool) override { return 0; }
    int descriptor() const override { return fd_; }

private:
    int fd_;
};

// A printer destination, asked for its readiness before the run. Not ready is -EIO, with the
// printer's own words in problem().
class printer_output : public index_output {
public:
    explicit printer_output(const printer_destination& destination) : job_(destination) {}
    int prepare() override;
    int open() override { return job_.open(); }
    int write(std::string_view bytes) override { return job_.write(bytes.data(), bytes.size()); }
    int finish(bool complete) override;
    std::string problem() const override { return job_.problem(); }
    std::string file_path() const override { return job_.file_path(); }
    const printer_job& job() const { return job_; }

private:
    printer_job job_;
};
