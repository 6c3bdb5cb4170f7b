// The printer destinations: status bytes of devices, a plain file and a FIFO as printers, and the
// bytes a print run sends, untranslated.
#include "harness.h"
#include "platform/platform.h"
#include "platform/printer_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(printer, status_bytes_of_devices) {
    // Parallel port lines: busy (bit 7 low means busy), acknowledge, paper out, select, error.
    EXPECT_EQ(bios_status_from_parallel(0xD8), 0x90);
    EXPECT_EQ(bios_status_from_parallel(0xDF), 0x90) << "the unused low bits play no part";
    EXPECT_EQ(bios_status_from_parallel(0x58), 0x10) << "busy";
    EXPECT_EQ(bios_status_from_parallel(0xC8), 0x80) << "not selected";
    EXPECT_EQ(bios_status_from_parallel(0xF8), 0xB0) << "out of paper";
    EXPECT_EQ(bios_status_from_parallel(0x98), 0xD0) << "acknowledge";
    EXPECT_EQ(bios_status_from_parallel(0xD0), 0x98) << "error";
    EXPECT_EQ(bios_status_from_usb(0x18), 0x90);
    EXPECT_EQ(bios_status_from_usb(0x38), 0xB0) << "paper empty";
    EXPECT_EQ(bios_status_from_usb(0x08), 0x80) << "not selected";
    EXPECT_EQ(bios_status_from_usb(0x10), 0x98) << "error";
}

// Runs the printer functions under the memory backend with the real printer code.
struct real_printer {
    std::string previous;
    bool had_previous;
    explicit real_printer(const std::string& where) {
        const char* value = getenv("KVPRIEST_PRINTER");
        had_previous = value != nullptr;
        if (value) previous = value;
        setenv("KVPRIEST_PRINTER", where.c_str(), 1);
        memory_backend_attach({}, false);
        memory_printer_use_real(true);
    }
    ~real_printer() {
        memory_printer_use_real(false);
        memory_backend_detach();
        if (had_previous) setenv("KVPRIEST_PRINTER", previous.c_str(), 1);
        else unsetenv("KVPRIEST_PRINTER");
    }
};

TEST(printer, a_plain_file_takes_the_bytes_untranslated) {
    temp_installation dir(false, false, false, false);
    std::string path = dir.root + "/printer.out";
    real_printer printer(path);
    EXPECT_EQ(printer_status(), 0x90);
    ASSERT_EQ(printer_open(), 0);
    const std::string bytes = std::string("\x1bl\x08\x1bM") + "Level 1\n\n" + std::string(1, '\0') + "\r\x1a";
    EXPECT_EQ(printer_write(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(printer_close(), 0);
    EXPECT_EQ(file_bytes(path), bytes);
    ASSERT_EQ(printer_open(), 0);
    EXPECT_EQ(printer_write("more\n", 5), 0);
    EXPECT_EQ(printer_close(), 0);
    EXPECT_EQ(file_bytes(path), bytes + "more\n") << "a printer's paper keeps what was printed before";
}

TEST(printer, not_ready_where_nothing_can_take_the_bytes) {
    temp_installation dir(false, false, false, false);
    std::string fifo = dir.root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        real_printer printer(fifo);
        EXPECT_NE(printer_status(), 0x90) << "a FIFO nobody reads";
    }
    {
        real_printer printer(dir.root + "/no/such/folder/printer");
        EXPECT_NE(printer_status(), 0x90);
        EXPECT_EQ(printer_open(), -1);
    }
    {
        real_printer printer("/dev/null");  // a character device without a printer's status
        EXPECT_NE(printer_status(), 0x90);
    }
    {
        real_printer printer("cups:kvpriest-no-such-queue");
        EXPECT_NE(printer_status(), 0x90);
    }
}

TEST(printer, a_fifo_with_a_reader_is_ready) {
    temp_installation dir(false, false, false, false);
    std::string fifo = dir.root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    real_printer printer(fifo);
    EXPECT_EQ(printer_status(), 0x90);
    ASSERT_EQ(printer_open(), 0);
    EXPECT_EQ(printer_write("abc\n", 4), 0);
    EXPECT_EQ(printer_close(), 0);
    char got[8] = {0};
    EXPECT_EQ(read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "abc\n");
    close(reader);
}

}  // namespace
