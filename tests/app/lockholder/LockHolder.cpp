// Test helper: takes the single-instance lock named by its argument, says on standard output whether
// it holds it, and keeps it until its standard input ends.
#include "platform/SingleInstance.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    const TSingleInstanceLock lock(argv[1]);
    if (lock.Acquired())
        std::printf("held\n");
    else if (lock.State() == lsHeldElsewhere)
        std::printf("held elsewhere\n");
    else
        std::printf("failed: %s\n", lock.Failure().c_str());
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
