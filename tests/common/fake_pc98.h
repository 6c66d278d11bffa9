// A small stand-in for the PC-98 behind the machine seam, for tests of the
// framing screen, the panel and the preview picture file.
//
// It serves key data and shift state from a table, answers the GDC status with
// a retrace that comes round every `frame_ticks` accesses, records the GDC
// commands and decodes the figures drawn, keeps the palette and the text
// switch, and holds planes and text memory. Every port access and BIOS call is
// one tick. When the key table is used up it answers ESC and notes it, so a
// faulty loop ends instead of hanging the test.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "machine/seam.h"

namespace vantu::test {

// One entry of the key table: a key, or polls that find none.
struct FakeKey {
    std::optional<uint16_t> data; // key data (scan code high, character low); none: an empty poll
    uint8_t shift = 0;            // shift state while this key is the one most recently taken
};

// Key data of the keys the framing screen knows.
inline constexpr uint16_t KEY_ESC = 0x001B;
inline constexpr uint16_t KEY_RET = 0x1C0D;
inline constexpr uint16_t KEY_TAB = 0x0F09;
inline constexpr uint16_t KEY_UP = 0x3A00;
inline constexpr uint16_t KEY_DOWN = 0x3D00;
inline constexpr uint16_t KEY_LEFT = 0x3B00;
inline constexpr uint16_t KEY_RIGHT = 0x3C00;
inline constexpr uint16_t KEY_ROLLUP = 0x3600;
inline constexpr uint16_t KEY_ROLLDOWN = 0x3700;
inline constexpr uint16_t KEY_INS = 0x3800;
inline constexpr uint16_t KEY_DEL = 0x3900;
inline constexpr uint16_t KEY_HOME = 0x3E00;
inline constexpr uint16_t KEY_HELP = 0x3F00;
inline constexpr uint16_t KEY_Q = 0x1071;
inline constexpr uint16_t KEY_SPACE = 0x3420;

// A GDC figure as the fake decoded it: drawn at `x`, `y` with `pattern`.
struct FakeFigure {
    uint16_t pattern;    // line pattern in force
    uint16_t x, y;       // starting dot (the cursor, or where the last figure started)
    bool cursor_set;     // a CSRW came since the previous figure
    uint16_t dc, d, d2;  // DC (with the drawing flag), D = h1, D2 = w1
    uint16_t d1, dm;     // D1 and DM
    uint8_t direction;   // first FIGS parameter
};

class FakePc98 final : public machine::Seam {
public:
    static constexpr uint64_t frame_ticks = 100; // ticks per displayed frame
    static constexpr uint64_t vsync_ticks = 10;  // the retrace: the last ticks of each frame

    std::deque<FakeKey> keys;         // taken in order by INT 18h 00h and 05h
    bool keys_used_up = false;        // a key was asked for after the table ran out
    uint8_t shift = 0;                // shift state of the key most recently taken
    uint64_t ticks = 0;               // port accesses and BIOS calls so far
    std::vector<uint8_t> commands;    // every byte written to port 0xA2
    std::vector<FakeFigure> figures;  // every figure drawn (FIGD)
    std::array<std::array<uint8_t, 3>, 16> palette{}; // 4-bit components per entry, red first
    bool text_shown = true;           // INT 18h 0Ch / 0Dh
    uint8_t bios_054d = 0;            // BIOS work-area byte 0000:054D
    std::array<std::array<uint8_t, machine::plane_bytes>, machine::plane_count> planes{};
    std::array<uint8_t, machine::text_bytes> codes{};
    std::array<uint8_t, machine::text_bytes> attributes{};

    // What the screen showed when a key was taken: after the key before it was handled.
    struct Snapshot {
        uint16_t key;          // the key data taken
        uint8_t level_15;      // 4-bit level palette entry 15 showed
        bool text_shown;       // the text screen was on
    };
    std::vector<Snapshot> at_keys; // one per key taken, in order

    uint8_t in8(uint16_t port) override
    {
        ++ticks;
        if (port != 0xA0)
            return 0xFF;
        uint8_t status = 0x04; // FIFO empty, never full, never drawing
        if (ticks % frame_ticks >= frame_ticks - vsync_ticks)
            status |= 0x20;
        return status;
    }
    uint16_t in16(uint16_t) override
    {
        ++ticks;
        return 0xFFFF;
    }
    void out8(uint16_t port, uint8_t value) override
    {
        ++ticks;
        switch (port) {
        case 0xA2: gdc_command(value); break;
        case 0xA0: m_params.push_back(value); break;
        case 0xA8: m_palette_index = value & 0x0F; break;
        case 0xAC: palette[m_palette_index][0] = value; break;
        case 0xAA: palette[m_palette_index][1] = value; break;
        case 0xAE: palette[m_palette_index][2] = value; break;
        default: break;
        }
    }
    void int18(machine::BiosRegs& regs) override
    {
        ++ticks;
        switch (regs.ax >> 8) {
        case 0x00: // wait for a key: empty polls are passed over
            while (!keys.empty() && !keys.front().data)
                keys.pop_front();
            regs.ax = take_key().value_or(KEY_ESC);
            break;
        case 0x05: { // poll: AX stays as it was when no key is there
            if (auto k = take_key())
                regs.ax = *k;
            break;
        }
        case 0x02: regs.ax = static_cast<uint16_t>((regs.ax & 0xFF00) | shift); break;
        case 0x0C: text_shown = true; break;
        case 0x0D: text_shown = false; break;
        default: break;
        }
    }
    uint8_t* plane(unsigned index) override { return planes.at(index).data(); }
    uint8_t* text_codes() override { return codes.data(); }
    uint8_t* text_attributes() override { return attributes.data(); }
    uint8_t bios_byte(uint32_t address) override { return address == machine::bios_gdc_flags_address ? bios_054d : 0; }
    uint64_t retrace_count() override { return ticks / frame_ticks; }

    // The 4-bit grey level palette entry i shows (its red component).
    uint8_t shown_level(unsigned i) const { return palette[i][0]; }

private:
    std::optional<uint16_t> take_key()
    {
        if (keys.empty()) {
            keys_used_up = true;
            shift = 0;
            return KEY_ESC;
        }
        FakeKey k = keys.front();
        keys.pop_front();
        if (k.data) {
            shift = k.shift;
            at_keys.push_back({*k.data, palette[15][0], text_shown});
        }
        return k.data;
    }

    void gdc_command(uint8_t command)
    {
        finish_command();
        commands.push_back(command);
        m_command = command;
        if (command == 0x6C)
            draw_figure();
    }

    uint16_t word(std::size_t i) const
    {
        return static_cast<uint16_t>(m_params[i] | (m_params[i + 1] << 8));
    }

    // Takes in the parameters of the command before.
    void finish_command()
    {
        if (m_command == 0x78 && m_params.size() >= 2) {
            m_pattern = word(0);
        } else if (m_command == 0x49 && m_params.size() >= 3) {
            uint16_t address = word(0);
            m_x = static_cast<uint16_t>((address % 40) * 16 + (m_params[2] >> 4));
            m_y = static_cast<uint16_t>(address / 40);
            m_cursor_set = true;
        } else if (m_command == 0x4C && m_params.size() >= 11) {
            m_figure = FakeFigure{0, 0, 0, false, word(1), word(3), word(5), word(7), word(9), m_params[0]};
        }
        m_params.clear();
    }

    void draw_figure()
    {
        FakeFigure f = m_figure;
        f.pattern = m_pattern;
        f.x = m_x;
        f.y = m_y;
        f.cursor_set = m_cursor_set;
        m_cursor_set = false;
        figures.push_back(f); // a rectangle ends where it started: the position stays
    }

    std::vector<uint8_t> m_params;   // parameters since the last command
    uint8_t m_command = 0;           // the last command
    uint16_t m_pattern = 0;          // line pattern loaded by 0x78
    uint16_t m_x = 0, m_y = 0;       // drawing position
    bool m_cursor_set = false;       // CSRW since the last figure
    FakeFigure m_figure{};           // the last FIGS parameters
    unsigned m_palette_index = 0;    // port 0xA8
};

// Puts a fake in place of the machine for one test and takes it away after.
class FakeSeamScope {
public:
    explicit FakeSeamScope(FakePc98& fake) { machine::install_seam(&fake); }
    ~FakeSeamScope() { machine::install_seam(nullptr); }
    FakeSeamScope(const FakeSeamScope&) = delete;
    FakeSeamScope& operator=(const FakeSeamScope&) = delete;
};

} // namespace vantu::test
