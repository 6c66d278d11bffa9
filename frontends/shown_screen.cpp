// What the front ends show, read from the virtual PC-98.
#include "frontends/shown_screen.h"

#include <chrono>
#include <thread>

#include "machine/palette.h"
#include "machine/planes.h"
#include "machine/screen_composer.h"
#include "machine/text_screen.h"

namespace vantu::frontends {

namespace {

// How long the exit path tries for the machine's lock before it does without.
constexpr auto lock_patience = std::chrono::milliseconds(300);

} // namespace

Rgb attribute_colour(uint8_t a)
{
    return (a & attribute_red ? 0xFF0000u : 0u) | (a & attribute_green ? 0x00FF00u : 0u) |
           (a & attribute_blue ? 0x0000FFu : 0u);
}

void read_shown_screen(machine::Pc98Machine& m, ShownScreen& out)
{
    std::lock_guard<std::mutex> hold(m.lock());
    // The graphics alone: the text goes over them as characters.
    machine::compose_screen(m.planes(), m.palette(), m.text_screen(), machine::Layers{m.graphics_shown(), false},
                            out.graphics);
    out.text_shown = m.text_shown();
    const machine::TextScreen& text = m.text_screen();
    for (int row = 0; row < text_rows; ++row) {
        for (int col = 0; col < text_columns; ++col) {
            ShownCell& cell = out.cells[static_cast<std::size_t>(row * text_columns + col)];
            const machine::CellChar c = text.character(row, col);
            cell.attribute = text.attribute(row, col);
            switch (c.part) {
            case machine::CellChar::Part::Blank:
                cell.glyph.clear();
                cell.columns = 1;
                break;
            case machine::CellChar::Part::Whole:
                cell.glyph = text.cell_text(row, col);
                cell.columns = 1;
                break;
            case machine::CellChar::Part::LeftHalf:
                cell.glyph = text.cell_text(row, col);
                cell.columns = 2;
                break;
            case machine::CellChar::Part::RightHalf:
                cell.glyph.clear();
                cell.columns = 0;
                break;
            }
        }
    }
}

std::vector<std::string> text_lines_since_clear(machine::Pc98Machine& m)
{
    std::unique_lock<std::mutex> hold(m.lock(), std::defer_lock);
    const auto give_up = std::chrono::steady_clock::now() + lock_patience;
    while (!hold.try_lock()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m.text_screen().lines_since_clear();
}

} // namespace vantu::frontends
