/*
 * Looks up environment variables, keeping a set but empty one apart from an unset one.
 */
#include "host/env.h"

#include <cstdlib>

namespace vantu::host {

std::optional<std::string> env(const char* name)
{
    const char* v = std::getenv(name);
    if (v == nullptr)
        return std::nullopt;
    return std::string(v);
}

} // namespace vantu::host
