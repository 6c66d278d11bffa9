// Splits captured output into its lines (without their LF); a last line
// without LF counts too.
#pragma once

#include <string>
#include <vector>

namespace vantu::test {

inline std::vector<std::string> split_lines(const std::string& out)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t lf = out.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(out.substr(start));
            break;
        }
        lines.push_back(out.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

} // namespace vantu::test
