// One scan from attach to the written image file.
#include "src/scan/scan_run.h"

#include "host/charset.h"
#include "src/driver/message.h"
#include "src/pc98/keyboard.h"
#include "src/pc98/palette.h"
#include "src/scan/scan_passes.h"
#include "src/scanner/command_block.h"
#include "src/scanner/handshake.h"
#include "src/writers/bmp_writer.h"
#include "src/writers/raw_writer.h"

namespace vantu {

namespace {

constexpr int16_t ATTACH_NO_INTERFACE = 128; // scn_attach: the status port reads 0xFF
constexpr int16_t DIM_BRIGHTNESS = -64;      // the picture is dimmed while the scan draws over it

void message(const char* utf8) { msg_print(host::tx(utf8)); }

// The end of a scan whose scanner stopped answering or whose image has no room:
// screen back, the message, the scanner released (bounded), no writer.
int16_t end_without_image(const char* utf8)
{
    raw_write_console("\e*\e[>1l");
    message(utf8);
    scn_release();
    return -1;
}

constexpr const char* NO_ANSWER_TEXT = "スキャナが応答しません.";

} // namespace

int16_t scan_run(uint16_t status_port, uint16_t data_port, ScanMode mode, ImageGeometry geometry,
                 PreviewView view, OutputSpec output, std::string_view text)
{
    int16_t result = 0;
    ScanCommandBlock block;
    ScanRatios ratios;
    scan_parameters(mode, geometry, &block, &ratios);
    scn_set_ports(status_port, data_port);
    kbd_reset();
    message("\e[36m[ESC] を押し続けると緊急停止できます.\e[m");

    const int16_t attached = scn_attach();
    if (attached == ATTACH_NO_INTERFACE) {
        raw_write_console("\e*");
        message("Ｉ／Ｏアドレスを確認して下さい.");
        return -1;
    }
    if (attached != 0) {
        raw_write_console("\e*");
        message("スキャナまたはＡＣアダプタの接続を確認して下さい.\e[m");
        return -1;
    }

    // The key buffer was emptied before the attach: an ESC first in it was
    // pressed, or is held down, while the attach waited.
    if ((kbd_poll_scan_code() & 0xFF) == SCAN_ESC) {
        message("\e[31m緊急停止しました.\e[m");
        scn_release();
        return SCAN_CANCELLED;
    }
    kbd_reset();

    raw_write_console("\e*\e[>1h");
    scn_send_parameters(block);
    if (scn_timed_out())
        return end_without_image(NO_ANSWER_TEXT);

    pal_load_scaled(DIM_BRIGHTNESS, GreyPalette);
    msg_print(text);
    message("\e[36m[ESC] で中止できます.\e[m");

    if (mode.loop_type == LOOP_NORMAL)
        result = scan_loop_normal(mode, geometry, ratios, view, output);
    else
        result = scan_loop_high(mode, geometry, ratios, view, output);

    if (result == PASSES_NO_ANSWER)
        return end_without_image(NO_ANSWER_TEXT);
    if (result == PASSES_NO_BANK)
        return end_without_image("画像が大きすぎます.");

    raw_write_console("\e*\e[>1l");
    if (result != 0)
        message("中断しました.");
    scn_release();
    if (result == 0 && scn_timed_out()) {
        // The release went unanswered: like every exchange that runs out, the
        // run ends without an image.
        message(NO_ANSWER_TEXT);
        return -1;
    }

    if (result == 0 && output.format != FORMAT_NONE) {
        if (output.format == FORMAT_BMP) {
            message("ＢＭＰファイルを作成中です.");
            bmp_write(geometry, output, output.bank_count, output.bank_table);
        } else if (output.format == FORMAT_RAW) {
            message("点順次２４ビットフルカラーベタファイルを作成中です.");
            raw_write(geometry, output, output.bank_count, output.bank_table);
        }
        message("終わりました");
    }
    return result;
}

} // namespace vantu
