// INT 18h, the keyboard and CRT BIOS of the virtual PC-98.
//
// Functions (AH): 00h wait for a key (AX = key data); 02h shift state (AL);
// 03h reset the keyboard (empties the buffer); 05h read a key without waiting
// (AX = key data and BH = 1, or BH = 0 and AX left as it was); 0Ch/0Dh text
// screen on/off; 40h/41h graphics on/off; 42h graphics mode (CH is kept; the
// whole 640 x 400 screen is always shown). Other functions leave the
// registers as they are.
#pragma once

#include <cstdint>
#include <mutex>

#include "machine/keyboard.h"
#include "machine/seam.h"

namespace vantu::machine {

// The display switches the CRT BIOS keeps.
struct CrtState {
    bool graphics_shown = false; // 40h on, 41h off
    bool text_shown = true;      // 0Ch on, 0Dh off
    uint8_t graphics_mode = 0;   // CH of the last 42h
};

// Whether a call changed what the screen shows.
enum class Int18Effect { KeyboardOnly, DisplayChanged };

// Performs one INT 18h call. Keyboard functions go to the keyboard (00h may
// wait, or end a headless run whose key script is used up); display functions
// change `crt` while holding `display_lock`.
Int18Effect int18_call(BiosRegs& regs, Keyboard& keyboard, CrtState& crt, std::mutex& display_lock);

} // namespace vantu::machine
