// The row loop shared by the nearest-dot and the bilinear scan passes.
#include "src/scan/scan_passes.h"

#include <vector>

#include "src/pc98/keyboard.h"
#include "src/scan/bank_store.h"
#include "src/scan/line_fetch.h"
#include "src/scan/live_display.h"
#include "src/scanner/handshake.h"

namespace vantu {

namespace {

// BMP rows run from the last dot: such lines are made and stored backwards.
DotOrder store_order(const OutputSpec& output)
{
    return output.format == FORMAT_BMP ? DotOrder::Backward : DotOrder::Forward;
}

// Runs every pass with `lines` fetching scanner lines and making output lines
// in store order.
template <typename Lines>
int16_t run_passes(const ScanMode& mode, const ImageGeometry& geometry, PreviewView view,
                   const OutputSpec& output, Lines& lines)
{
    const uint16_t width = geometry.width;
    const uint16_t height = geometry.height;

    // The fitted view has to come before the buffers, since its blocks_per_band sizes band and
    // shown_dots and keeps 8 x blocks_per_band within the width.
    view = live_fit_view(view, width);
    LiveDisplay live;
    live_setup(view, &live);
    std::vector<uint8_t> band(BLOCK_BYTES * view.blocks_per_band);
    std::vector<uint8_t> out_line(width);
    // The displayed dots in dot order, when the line is made backwards.
    const bool backward = store_order(output) == DotOrder::Backward;
    std::vector<uint8_t> shown_dots(backward ? 8u * view.blocks_per_band : 0u);
    BankStore store(output);

    const uint32_t display_lines = 8u * view.bands;
    uint16_t display_flags = view.display_flags & 0xFF;
    unsigned line_in_band = 0;
    // With the low four bits 0, no row is fetched and the result is still PASSES_DONE.
    const uint16_t passes = mode.scan_channels & 0x0F;

    for (uint16_t pass = 0; pass < passes; ++pass) {
        lines.begin_pass();
        pass_announce(pass);
        // n is 32 bits wide because height + 1 can be 65536, which a 16-bit counter would never
        // exceed. The extra row is fetched and made but not stored, so it lands in out_line.
        for (uint32_t n = 1; n <= height + 1u;) {
            const bool stored = n <= height && output.format != FORMAT_NONE;
            // A line that fits in the bank being filled is made there, not copied.
            uint8_t* in_bank = stored ? store.line_in_bank(width) : nullptr;
            uint8_t* line = in_bank != nullptr ? in_bank : out_line.data();
            if (lines.make_line(n, line) == FetchResult::NoAnswer) {
                // Unlike the other early returns, this one sends no scn_cancel().
                store.finish_writes();
                return PASSES_NO_ANSWER;
            }

            if (in_bank != nullptr)
                store.count_line_in_bank(width);
            else if (stored && !store.append(line, width)) {
                store.finish_writes();
                scn_cancel();
                return PASSES_NO_BANK;
            }

            if ((display_flags & VIEW_NO_DISPLAY) == 0) {
                const uint8_t* dots = line;
                if (backward) {
                    // For a width of 640, k = 0 takes line[639], which is dot 0. The subtraction
                    // cannot wrap, as the fitted view shows no more dots than the line has.
                    for (std::size_t k = 0; k < shown_dots.size(); ++k)
                        shown_dots[k] = line[width - 1u - k];
                    dots = shown_dots.data();
                }
                live_put_line(&live, view, dots, n, line_in_band, band.data());
                ++line_in_band;
                // A band is drawn only once its eighth line is in. With a height of 20, rows 17 to
                // 21 are gathered but never reach the screen.
                if (n % 8 == 0) {
                    live_draw_band(&live, band.data());
                    line_in_band = 0;
                    if (n >= display_lines)
                        display_flags = VIEW_NO_DISPLAY;
                }
            }

            // At height 65535 the last row passes as 0, and the 16-bit n - 1 there gives 65535
            // again, so 100 % is still reported.
            pass_progress(pass, height, static_cast<uint16_t>(n));
            ++n;
            // ESC is polled after the last row too, so it can still cancel a pass whose lines are
            // all stored.
            if ((kbd_poll_scan_code() & 0xFF) == SCAN_ESC) {
                store.finish_writes();
                scn_cancel();
                return PASSES_CANCELLED;
            }
        }
        store.flush();
        // Passes after the first fetch and store without drawing.
        display_flags = VIEW_NO_DISPLAY;
    }
    return PASSES_DONE;
}

} // namespace

int16_t scan_loop_normal(ScanMode mode, ImageGeometry geometry, ScanRatios ratios, PreviewView view, OutputSpec output)
{
    // run_passes derives its own reversal from the same store_order(), so the two must agree or
    // the live picture comes out mirrored.
    NearestLines lines(mode, geometry.width, ratios, store_order(output));
    return run_passes(mode, geometry, view, output, lines);
}

int16_t scan_loop_high(ScanMode mode, ImageGeometry geometry, ScanRatios ratios, PreviewView view, OutputSpec output)
{
    BilinearLines lines(mode, geometry.width, ratios, store_order(output));
    return run_passes(mode, geometry, view, output, lines);
}

} // namespace vantu
