// Paths that the program names relative to a directory, above all to its executable's: a relative
// path joined to the directory and made lexically normal, an absolute one kept as it is.
#pragma once

#include <string>

// Path when it is absolute; otherwise BaseDir (which ends with "/") followed by Path, lexically
// normalised.
std::string ResolvePath(const std::string &BaseDir, const std::string &Path);
// ResolvePath against the executable's directory (ExecutableDirectory).
std::string ResolveExePath(const std::string &Path);
