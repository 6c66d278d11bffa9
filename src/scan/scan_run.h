// One scan from attach to the written image file.
#pragma once

#include <cstdint>
#include <string_view>

#include "src/driver/scan_settings.h"

namespace vantu {

inline constexpr int16_t SCAN_CANCELLED = 24;

// Computes the scanner parameters, attaches, checks for an emergency stop,
// sends the command block, runs the passes of the mode's loop type, releases the
// scanner and, after a complete scan with a format code, calls its writer.
// 0 the passes ran to the end (and the writer, if any, was called); -1 no scan
// (no interface, no answer, the scanner stopped answering inside an exchange,
// the bank table could not take the image), each with its message and, once
// attached, the scanner released; 24 stopped by the user: ESC during the passes
// (cancelled, released, "中断しました.") or ESC held while the attach waited
// (the emergency stop: released, "緊急停止しました."). So a caller tells a
// failure (-1) from the user's choice (24). No writer is called unless the
// result is 0.
// `text` is printed as a program message when the passes start (console charset).
int16_t scan_run(uint16_t status_port, uint16_t data_port, ScanMode mode, ImageGeometry geometry,
                 PreviewView view, OutputSpec output, std::string_view text);

} // namespace vantu
