// Fuzz target: any profile file reads as two lines of at most 254 characters, without line ends.
#include "profile/profile_format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/kvpriest-fuzz-profile-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        path = name;
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    fwrite(data, 1, size, file);
    fclose(file);
    std::string name = "before", code = "before";
    if (read_profile_file(path, name, code) != 0) abort();
    for (const std::string& line : {name, code}) {
        if (line.size() > 254) abort();
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) abort();
        if (line.find('\x1a') != std::string::npos) abort();
    }
    return 0;
}
