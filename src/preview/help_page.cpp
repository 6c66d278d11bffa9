// The help page of the framing screen.
//
// It is drawn over the whole text screen with the picture behind it darkened,
// waits for one key, and then puts back the text screen exactly as it was
// (codes and attributes), so the panel needs no redraw afterwards.
#include "src/preview/help_page.h"

#include <algorithm>
#include <array>

#include "host/charset.h"
#include "machine/seam.h"
#include "src/driver/message.h"
#include "src/pc98/keyboard.h"
#include "src/pc98/palette.h"
#include "src/preview/panel.h"
#include "src/preview/panel_values.h"

namespace vantu {

namespace {

// The page's lines, shown on text lines 1..24 from column 1.
constexpr std::array<const char*, 24> help_lines = {
    "\e[37m┌─────────────────────────────────────────────────────────────────────────────\e[30m┒",
    "\e[37m│ □キーボードの操作                   \e[30m│                                      \e[30m┃",
    "\e[37m│\e[30m──────────────────────────────────────┘──────────────────────────────────────\e[30m┃",
    "\e[37m│                                                                             \e[30m┃",
    "\e[37m│   \e[33m[ROLL-UP]\e[37m                            解像度を変更                         \e[30m┃",
    "\e[37m│   \e[33m[ROLL-DOWN]\e[37m                          （ズームイン・ズームアウト）         \e[30m┃",
    "\e[37m│  \e[30m┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈  \e[30m┃",
    "\e[37m│                                                                             \e[30m┃",
    "\e[37m│   \e[33m[←][↑][↓][→]\e[37m                     読み取り枠移動（始点移動）           \e[30m┃",
    "\e[37m│  \e[30m┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈  \e[30m┃",
    "\e[37m│                                                                             \e[30m┃",
    "\e[37m│   \e[33m[←][↑][↓][→]+[SHIFT]\e[37m             読み取り長さ変更（大きさ変更)        \e[30m┃",
    "\e[37m│  \e[30m┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈  \e[30m┃",
    "\e[37m│                                                                             \e[30m┃",
    "\e[37m│   \e[33m+[CTRL]\e[37m（他のキーと併用）            変化量を倍増                         \e[30m┃",
    "\e[37m│  \e[30m┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈  \e[30m┃",
    "\e[37m│                                                                             \e[30m┃",
    "\e[37m│   \e[36m[INS]\e[37m                                画像の明るさ切り替え 　              \e[30m┃",
    "\e[37m│   \e[36m[DEL]\e[37m                                情報枠を表示／非表示                 \e[30m┃",
    "\e[37m│   \e[36m[TAB]\e[37m                                情報枠の表示位置を切り替え           \e[30m┃",
    "\e[37m│   \e[36m[HOME/CLR]\e[37m                           設定値を初期化                       \e[30m┃",
    "\e[37m│  \e[30m┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈  \e[30m┃",
    "\e[37m┕\e[30m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━┛",
    "\e[37m   \e[37m [HELP] 復帰                                                       \e[30m 01/01   \e[37m",
};

} // namespace

// The page uses only the text screen and the palette and leaves the graphics planes alone, so an
// outline drawn in complement mode is still there afterwards and FrameOutline's current pattern
// still matches it. The state is applied only on the way out, so the caller passes the one now in
// force, as framing_loop does with its two flags.
void help_show(ScreenState state)
{
    machine::Seam& hw = machine::seam();
    std::array<uint8_t, machine::text_bytes> codes;
    std::array<uint8_t, machine::text_bytes> attributes;
    // Both copies have to be taken before the console clear below, which wipes what they save.
    std::copy_n(hw.text_codes(), codes.size(), codes.begin());
    std::copy_n(hw.text_attributes(), attributes.size(), attributes.begin());

    raw_write_console("\e*");
    // Text is turned on even if DEL had hidden it, or the page would not be seen. This call also
    // loads the grey palette, so it must come before the help palette, which it would otherwise
    // overwrite.
    screen_switch(SCREEN_TEXT_VISIBLE);
    // Only the high four bits of each component reach the ports: 0x33, 0x44, 0x44 goes out as 3,
    // 4, 4.
    pal_load(HELP_PALETTE);
    for (int i = 0; i < static_cast<int>(help_lines.size()); ++i)
        raw_write_console(cursor_to(i + 1, 1) + host::tx(help_lines[i]));

    kbd_wait_key();

    // Replaces the help palette with the grey one at the caller's brightness. When dimmed, -64
    // gives 11 fifteenths, so level 255 becomes 187 and is output as 11.
    screen_switch(state);
    // Written straight to text memory, so no escape sequences are needed to rebuild the colours.
    std::copy(codes.begin(), codes.end(), hw.text_codes());
    std::copy(attributes.begin(), attributes.end(), hw.text_attributes());
}

} // namespace vantu
