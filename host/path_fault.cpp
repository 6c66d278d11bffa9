/*
 * Tests a path by stat, then access, and returns the first failure as text.
 */
#include "host/path_fault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantu::host {

std::string path_fault(const std::string& path, bool directory)
{
    // The error arrives by value, so building the string cannot change it.
    auto fault = [&](int error) { return path + ": " + std::strerror(error); };
    struct stat st {};
    // stat follows links, so a link to a directory counts as one.
    if (::stat(path.c_str(), &st) != 0)
        return fault(errno);
    if (directory && !S_ISDIR(st.st_mode))
        return fault(ENOTDIR);
    if (!directory && S_ISDIR(st.st_mode))
        return fault(EISDIR);
    if (::access(path.c_str(), directory ? W_OK | X_OK : W_OK) != 0)
        return fault(errno);
    return "";
}

} // namespace vantu::host
