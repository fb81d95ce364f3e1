// Program entry of QXpicLoader.
#include "app/ProgramEntry.h"

int main(int argc, char **argv) {
    // The windows that the two run modes open are not part of the program yet; a run starts up,
    // logs and ends with its status.
    return RunQXpicLoader(argc, argv, [](const std::vector<std::string> &) {});
}
