/*
 * Finds the no-access preload library and prepares what the command needs in order to load it. A
 * fault object holds the open count, the library path and, for a counted fault, a temporary
 * directory where the command's processes record refused opens. That directory lives as long as
 * the object.
 */
#include "padsim/PadAccessFault.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *LibraryName = "libpadsim-noaccess.so";

} // namespace

std::string PadPreloadLibrary() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    // The build-tree location is tried first; a filesystem error on a candidate counts as absent.
    for (const fs::path &candidate :
         {exe.parent_path() / LibraryName, exe.parent_path().parent_path() / QX_PADSIM_LIBRARY_DIR / LibraryName})
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
    return {};
}

TPadAccessFault::TPadAccessFault(int Opens) : FOpens(Opens), FLibrary(PadPreloadLibrary()) {
    if (FLibrary.empty())
        throw std::runtime_error(std::string("--fault no-access needs ") + LibraryName +
                                 " beside padsim or in ../" QX_PADSIM_LIBRARY_DIR ", and it is in neither");
    if (FOpens == AllOpens)
        return;
    // Only a count of N needs the directory: with AllOpens the library refuses every open without
    // counting.
    std::string dir = (fs::temp_directory_path() / "padsim-no-access.XXXXXX").string();
    if (!mkdtemp(dir.data()))
        throw std::runtime_error("cannot create a directory for --fault no-access: " +
                                 std::string(std::strerror(errno)));
    FCountDir = dir;
}

TPadAccessFault::~TPadAccessFault() {
    if (FCountDir.empty())
        return;
    std::error_code ignored;
    fs::remove_all(FCountDir, ignored);
}

std::vector<std::string> TPadAccessFault::Environment() const {
    if (FOpens == AllOpens)
        return {"PADSIM_NO_ACCESS=all"};
    return {"PADSIM_NO_ACCESS=" + std::to_string(FOpens), "PADSIM_NO_ACCESS_DIR=" + FCountDir};
}
