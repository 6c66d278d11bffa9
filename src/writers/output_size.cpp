// Output-size estimate and the writers' progress line.
#include "src/writers/output_size.h"

#include <cstdio>

#include "host/charset.h"
#include "host/console.h"
#include "src/writers/bmp_layout.h"

namespace vantu {

uint32_t output_size(const ImageGeometry& geometry, const OutputSpec& output)
{
    switch (output.format) {
    case FORMAT_BMP:
        return bmp_file_bytes(output.tone, geometry.width, geometry.height);
    case FORMAT_RAW: {
        // Grey is written as three equal bytes too; one cluster of the output drive is added.
        uint64_t bytes = uint64_t{output.cluster_bytes} + uint64_t{geometry.width} * geometry.height * 3;
        return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
    }
    default:
        return 0;
    }
}

void writer_progress(uint16_t sets, uint16_t set)
{
    if (sets == 0)
        return;
    uint32_t before = (uint32_t{static_cast<uint16_t>(set - 1)} * 100) / sets;
    uint32_t now = (uint32_t{set} * 100) / sets;
    if (before == now)
        return;
    char line[64];
    std::snprintf(line, sizeof line, " 残り%3u %%\e[0J\r\n\e[1A", static_cast<unsigned>(100 - now));
    host::console_write(host::tx(line));
}

} // namespace vantu
