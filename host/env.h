// Environment variables.
#pragma once

#include <optional>
#include <string>

namespace vantu::host {

// The value of an environment variable, or nullopt when it is not set.
std::optional<std::string> env(const char* name);

} // namespace vantu::host
