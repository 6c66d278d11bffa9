// The writers' view of the banks: the passes read back in step, a run of
// pixels at a time, with the progress line before each set of banks.
//
// The banks of one pass lie one after the other in the table, pass 0 (green)
// first, then pass 1 (red) and pass 2 (blue), each pass's byte counts adding up
// to W x H. Every pass has its own place in its banks, so the passes need not
// be cut into banks alike: with the plan's usual layout (bank k of every pass
// the same size) the banks are read set by set, pass 0, 1, 2 of a set in turn.
// A pass's bank is read into the pass's buffer when the writer needs it, and
// its file is deleted once it has been read. The files are opened ahead,
// READ_AHEAD_BANKS of a pass at a time, and deleted behind, on a lane of the
// file layer (BankReads); the reads themselves, their faults and messages are
// the writer's own, at the point where it needs the bank.
//
// A run is as many pixels as every pass's current bank still holds (or fewer,
// when the writer asks for fewer), so a writer turns it into output bytes in
// one tight loop over plain arrays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/banks/bank_lanes.h"
#include "src/driver/scan_settings.h"

namespace vantu {

// Banks of a pass whose files are opened ahead at once.
inline constexpr unsigned READ_AHEAD_BANKS = 8;

enum class ReadOrder {
    Forward,  // first bank of a pass first, each bank from its first byte (RGB/Q0)
    Backward, // last bank of a pass first, each bank from its last byte (BMP)
};

// Grey from the three passes: (red x 299 + green x 587 + blue x 114) / 1000, truncated.
inline uint8_t grey_of(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint8_t>((uint32_t{red} * 299 + uint32_t{green} * 587 + uint32_t{blue} * 114) / 1000);
}

// Pixels that lie in the current bank of every pass. Each pass's bytes of the
// run are bank[p][0 .. count - 1]; in forward order pixel i of the run is
// bank[p][i], in backward order bank[p][count - 1 - i]. A one-pass grey scan
// gives its pass 0 bytes as all three passes.
struct PixelRun {
    std::array<const uint8_t*, 3> bank{}; // pass 0 (green), 1 (red), 2 (blue): the run's bytes in its bank buffer
    std::size_t count = 0;                // pixels in the run
};

// A writer's turning of a run into its output bytes at out (the run's pixels
// times the writer's bytes per pixel).
using PutPixels = void (*)(const PixelRun& run, uint8_t* out);

class PixelReader {
public:
    // The passes of the tone (one for TONE_GREY, three for the others), each of
    // W x H bytes; buffers: one BANK_BUFFER_BYTES block per pass. The first
    // banks of every pass are asked for here.
    PixelReader(const BankTable* table, uint16_t bank_count, uint16_t tone, const ImageGeometry& geometry,
                const std::array<uint8_t*, 3>& buffers, ReadOrder order);
    PixelReader(const PixelReader&) = delete;
    PixelReader& operator=(const PixelReader&) = delete;

    // False when there is no table or its first bank_count records cannot be
    // cut into the passes' runs of banks of W x H bytes each; nothing may be
    // read then.
    bool layout_ok() const { return m_layout_ok; }
    // The number of sets: pass 0's banks.
    uint16_t sets() const { return m_pass[0].count; }
    // The next pixels in the order: at most `most` (at least 1), and no more
    // than the current bank of every pass still holds. Reads a pass's next bank
    // when its current one is used up, first printing the progress line when
    // pass 0 is the one (so once before each set). Only while pixels remain
    // (W x H in all, over every call) and only when layout_ok(); a bank that
    // cannot be read back ends the program (BankReads::take).
    PixelRun next_run(std::size_t most);
    // Once every pixel has been taken: waits until the banks' deletes are done.
    void finish() { m_reads.finish(); }

private:
    // One pass's banks and where the reading stands in them.
    struct Pass {
        uint16_t first = 0;        // table index of the pass's first bank
        uint16_t count = 0;        // banks of the pass
        uint16_t taken = 0;        // banks read so far
        uint8_t* buffer = nullptr; // its buffer, holding the bank being read
        std::vector<std::size_t> requests; // each bank's request number (BankReads)
        std::size_t size = 0;      // its byte count
        std::size_t left = 0;      // its bytes not yet taken
    };

    // Takes the pass's next bank (in the order), asking for more ahead.
    void read_next_bank(Pass& p);
    // Asks for the pass's banks of read-ahead batch `batch` (READ_AHEAD_BANKS
    // banks; fewer at the end).
    void ask_batch(Pass& p, uint16_t batch);
    // Table index of the pass's bank number `taken` in the order.
    uint16_t bank_index(const Pass& p, uint16_t taken) const;

    const BankTable* m_table;     // the bank table
    unsigned m_passes;            // 1 or 3
    ReadOrder m_order;            // forwards or backwards
    std::array<Pass, 3> m_pass{}; // the passes
    bool m_layout_ok = false;     // the table holds every pass in full
    uint16_t m_set = 1;           // 1-based number of the next set for the progress line
    BankReads m_reads;            // the opens ahead and the deletes behind
};

} // namespace vantu
