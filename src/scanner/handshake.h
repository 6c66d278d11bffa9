// The byte-level handshake with the scanner through the card's two ports.
//
// Every wait inside an exchange is bounded by 600 retraces of the machine's
// clock, read without a port access. When one runs out the link is marked as
// timed out: from then on every operation returns at once without touching a
// port, until scn_set_ports() starts afresh; the scan run reports it.
#pragma once

#include <cstdint>

namespace vantu {

inline constexpr uint8_t SCN_BUSY = 0x01;       // status: the scanner cannot take a byte
inline constexpr uint8_t SCN_REPLY = 0x40;      // status: a reply byte is waiting
inline constexpr uint8_t SCN_WORD = 0x80;       // status: a data word is waiting
inline constexpr uint8_t SCN_CTRL_ATTACH = 0x80; // control: first write of an attach
inline constexpr uint8_t SCN_CTRL_READY = 0x81;  // control: the data byte is ready
inline constexpr uint8_t SCN_CTRL_IDLE = 0x00;   // control: released
inline constexpr uint32_t SCN_WAIT_RETRACES = 600;

void scn_set_ports(uint16_t status_port, uint16_t data_port);
void scn_send_byte(uint16_t b);
void scn_send_word(uint16_t v);
void scn_send_command(uint8_t letter);
uint16_t scn_read_reply();
uint16_t scn_read_word();
void scn_cancel();
// 0 attached, 128 no interface (status 0xFF), -1 no answer within 600 retraces.
int16_t scn_attach();
int16_t scn_release();

// True when a wait inside an exchange ran out since the last scn_set_ports().
bool scn_timed_out();
// True between a successful scn_attach() and scn_release().
bool scn_attached();

} // namespace vantu
