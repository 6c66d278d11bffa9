// Why a path cannot be used, in the system's own words, for the reason line
// beside a refused temporary directory or output path.
#pragma once

#include <string>

namespace vantu::host {

// "PATH: " and the system's text (strerror) for the first check that fails:
// the path exists , it is a directory when
// `directory` is set, and it can be written and entered (a directory) or
// written (anything else). Empty when every check passes.
std::string path_fault(const std::string& path, bool directory);

} // namespace vantu::host
