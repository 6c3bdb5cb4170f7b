// The kvpriest executable: the program itself lives in the core library.
#include "app/shell.h"
#include "platform/platform.h"

int main() {
    kvpriest_main();
    platform_exit(0);
}
