// The window's picture: graphics every frame, the text layer when it changes.
#include "frontends/window_frame.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "machine/palette.h"
#include "machine/planes.h"
#include "machine/screen_composer.h"
#include "machine/text_screen.h"

namespace vantu::frontends {

namespace {

// The key colour: 4-bit level 1 in each component, shown as 17.
constexpr uint8_t key_level = 1;
constexpr uint8_t key_component = key_level * 17;

// A palette whose entry 0 is the key colour, and planes that show only entry 0.
const machine::Palette& key_palette()
{
    // Built on the first call and kept for later ones. The index write comes first because it
    // selects the entry that the three component writes then set.
    static const machine::Palette p = [] {
        machine::Palette k;
        k.out8(machine::Palette::index_port, 0);
        k.out8(machine::Palette::green_port, key_level);
        k.out8(machine::Palette::red_port, key_level);
        k.out8(machine::Palette::blue_port, key_level);
        return k;
    }();
    return p;
}

const machine::Planes& blank_planes()
{
    static const auto p = std::make_unique<machine::Planes>();
    return *p;
}

} // namespace

WindowFrame::WindowFrame()
    : m_planes(machine::plane_count * machine::plane_bytes, 0),
      m_dots(static_cast<std::size_t>(graphics_width * graphics_height), 0),
      m_text(std::make_unique<machine::ScreenPicture>()),
      m_pixels(static_cast<std::size_t>(graphics_width * graphics_height), 0),
      m_changed(static_cast<std::size_t>(graphics_height), 0)
{
}

// Works in two stages: under the machine's lock it copies what changed and marks the chunks
// concerned, then without the lock it turns the marked chunks into colours. The result spans the
// first to one past the last line whose pixels changed, and is empty when none did.
LineRange WindowFrame::update(machine::Pc98Machine& m)
{
    constexpr std::size_t line_bytes = graphics_width / 8;
    constexpr std::size_t chunk_bytes = frame_chunk_dots / 8;
    // One bit per chunk; the shift needs frame_chunks to stay below 32.
    constexpr uint32_t all_chunks = (1u << frame_chunks) - 1;
    // Per line: the chunks whose plane bytes (or everything) changed.
    std::vector<uint32_t> redo(static_cast<std::size_t>(graphics_height), m_first ? all_chunks : 0);
    {
        // Held until text, palette and planes have been read, so that they belong to the same
        // moment; the colouring below uses only copies.
        std::lock_guard<std::mutex> hold(m.lock());
        machine::TextScreen& text = m.text_screen();
        // The text layer is composed again only when what it shows changed.
        const std::size_t n = machine::text_bytes;
        const auto shown = static_cast<uint8_t>(m.text_shown());
        // The copy holds n code bytes, n attribute bytes and the shown flag, 2n + 1 in all. Its
        // size is tested first, so an empty copy is never compared.
        const bool same_text = m_text_valid && m_text_memory.size() == 2 * n + 1 &&
                               std::memcmp(m_text_memory.data(), text.codes(), n) == 0 &&
                               std::memcmp(m_text_memory.data() + n, text.attributes(), n) == 0 &&
                               m_text_memory[2 * n] == shown;
        if (!same_text) {
            m_text_memory.assign(text.codes(), text.codes() + n);
            m_text_memory.insert(m_text_memory.end(), text.attributes(), text.attributes() + n);
            m_text_memory.push_back(shown);
            // Over blank planes, a dot that no text covers comes out in the key colour, which
            // marks where graphics show through.
            machine::compose_screen(blank_planes(), key_palette(), text, machine::Layers{true, m.text_shown()},
                                    *m_text);
            m_text_valid = true;
        }
        const std::array<Rgb, 16> palette = shown_palette(m);
        // New text or colours can alter dots whose plane bytes stayed the same, so every chunk is
        // redone.
        const bool all = !same_text || palette != m_palette || m_first;
        m_palette = palette;
        // The chunks whose plane bytes changed are read again.
        const machine::Planes& planes = m.planes();
        for (int y = 0; y < graphics_height; ++y) {
            std::array<const uint8_t*, 4> now{};
            uint32_t mask = all ? all_chunks : 0;
            for (unsigned k = 0; k < 4; ++k) {
                now[k] = planes.plane(k) + static_cast<std::size_t>(y) * line_bytes;
                uint8_t* kept = &m_planes[k * machine::plane_bytes + static_cast<std::size_t>(y) * line_bytes];
                if (std::memcmp(kept, now[k], line_bytes) == 0)
                    continue;
                // The planes share one mask: a difference in chunk 0 of one plane and chunk 2 of
                // another gives 1 | 4 = 5.
                for (int c = 0; c < frame_chunks; ++c) {
                    const std::size_t at = static_cast<std::size_t>(c) * chunk_bytes;
                    if (std::memcmp(kept + at, now[k] + at, chunk_bytes) != 0)
                        mask |= 1u << c;
                }
                // Only after the chunk comparison, which needs the old bytes.
                std::memcpy(kept, now[k], line_bytes);
            }
            if (mask != 0) {
                // Needs the lock, as the pointers lead into the machine's own planes.
                unpack_line(now, &m_dots[static_cast<std::size_t>(y * graphics_width)]);
                redo[static_cast<std::size_t>(y)] = mask;
            }
        }
    }

    LineRange changed{graphics_height, 0};
    for (int y = 0; y < graphics_height; ++y) {
        const uint32_t mask = redo[static_cast<std::size_t>(y)];
        m_changed[static_cast<std::size_t>(y)] = 0;
        if (mask == 0)
            continue;
        const uint8_t* dots = &m_dots[static_cast<std::size_t>(y * graphics_width)];
        const uint8_t* text = &m_text->rgb[static_cast<std::size_t>(y * graphics_width * 3)];
        uint32_t* out = &m_pixels[static_cast<std::size_t>(y * graphics_width)];
        uint32_t line_changed = 0;
        for (int c = 0; c < frame_chunks; ++c) {
            if (!(mask & (1u << c)))
                continue;
            // The pixels start as 0, so on the first update black dots would otherwise pass for
            // unchanged.
            bool differs = m_first;
            for (int x = c * frame_chunk_dots; x < (c + 1) * frame_chunk_dots; ++x) {
                const uint8_t* t = text + 3 * x;
                const bool key = t[0] == key_component && t[1] == key_component && t[2] == key_component;
                const uint32_t v = key ? m_palette[dots[x]] : static_cast<uint32_t>(t[0] << 16 | t[1] << 8 | t[2]);
                // A redone chunk may come out in the same colours; it is then not reported.
                if (out[x] != v) {
                    out[x] = v;
                    differs = true;
                }
            }
            if (differs)
                line_changed |= 1u << c;
        }
        if (line_changed != 0) {
            m_changed[static_cast<std::size_t>(y)] = line_changed;
            changed.first = std::min(changed.first, y);
            changed.last = y + 1;
        }
    }
    // Cleared last, since both stages read it.
    m_first = false;
    return changed;
}

} // namespace vantu::frontends
