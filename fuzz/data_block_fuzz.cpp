// Fuzz target: the data-block reader against a scanner that sends the
// fuzzer's bytes, at every data depth the program asks for and at others.
//
// The first byte chooses the depth; up to four blocks are read in a row, as a
// pass does. The line buffer is exactly 801 bytes on the heap, so a store past
// it is caught by AddressSanitizer. Checked: the result is header bit 7 (0 or
// 1); a block is counted only when it was read to its end; after the end block
// the reader touches no port.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scanner.h"
#include "src/scanner/data_block.h"
#include "src/scanner/handshake.h"

using namespace vantu;

namespace {

constexpr uint16_t depths[] = {1, 4, 6, 8, 0, 2, 7, 0x0106, 0xFF08, 16};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::report_program_exit();
    static fuzz::FuzzSeam seam;
    fuzz::FuzzInput in(data, size);
    const uint16_t depth = depths[in.byte() % (sizeof depths / sizeof depths[0])];
    const std::size_t skip = size > 0 ? 1 : 0;
    seam.scanner().serve(data + skip, size - skip);
    scn_set_ports(0x00D0, 0x00D2);

    auto line = std::make_unique<uint8_t[]>(SCANNER_LINE_BYTES);
    BlockStatus status;
    for (int block = 0; block < 4; ++block) {
        const uint16_t before = status.block_count;
        const uint16_t r = scn_read_block(depth, &status, line.get());
        if (r > 1)
            fuzz::property_failed("the result is not header bit 7");
        if (scn_timed_out()) {
            if (status.block_count != before)
                fuzz::property_failed("a block that ran out was counted");
            break;
        }
        if (status.block_count != before + 1)
            fuzz::property_failed("a block read to its end was not counted");
        if (status.end != 0) {
            const uint64_t accesses = seam.card_accesses();
            if (scn_read_block(depth, &status, line.get()) != 0 || seam.card_accesses() != accesses)
                fuzz::property_failed("a read after the end block touched the port");
            break;
        }
    }
    return 0;
}
