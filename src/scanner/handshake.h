// The byte-level handshake with the scanner through the card's two ports.
//
// Everything the program says to the scanner, and everything it reads from it,
// passes through these operations (or, inside a data block, through the same
// waits). The port accesses of each operation are a wire protocol: their order
// is fixed, including the reads whose values are thrown away.
//
// Bounded waits. Every wait inside an exchange -- bit 0x01 before a byte goes
// out (also the block's acknowledgement), bit 0x40 for a reply or a block's
// trailing byte, bit 0x80 for a data word, and the reply of a release -- reads
// the status port until the bit is as awaited and gives up once
// machine::seam().retrace_count() has advanced by SCN_WAIT_RETRACES since its
// first read that found the bit not yet there (a wait that ends at its first
// read never looks at the count). Reading that count is no port access, so a
// wait that succeeds leaves exactly the traffic of the protocol.
//
// The time-out rule. When a wait runs out the link is "timed out":
//   - scn_send_byte, scn_send_word, scn_send_command, scn_read_reply,
//     scn_read_word, scn_cancel, scn_attach and scn_read_block then return at
//     once without any port access (reads give 0, scn_attach gives -1);
//   - scn_release is the exception: it clears the flag and makes its own
//     bounded attempt, so the scanner is released whenever it can still answer.
//     If its reply wait runs out too, it writes 0x00 to the control port (the
//     idle value, as a failed attach does), skips the final data read and sets
//     the flag again; scn_timed_out() then tells the caller;
//   - scn_set_ports clears the flag: the next run starts afresh.
// The attach has its own limit of 600 retrace waits and never sets the flag.
//
// From the start of an attach to the end of the release a host cleanup is
// registered, so that any way out of the program -- an error exit, a signal,
// at any moment -- leaves no scanner attached: an attach not answered yet is
// given up (the control port's idle value), an attached scanner released, a
// release under way made again.
#pragma once

#include <cstdint>

namespace vantu {

inline constexpr uint8_t SCN_BUSY = 0x01;       // status: the scanner cannot take a byte
inline constexpr uint8_t SCN_REPLY = 0x40;      // status: a reply byte is waiting
inline constexpr uint8_t SCN_WORD = 0x80;       // status: a data word is waiting
inline constexpr uint8_t SCN_NO_CARD = 0xFF;    // status: no interface card at the address
inline constexpr uint8_t SCN_CTRL_ATTACH = 0x80; // control: first write of an attach
inline constexpr uint8_t SCN_CTRL_READY = 0x81;  // control: the data byte is ready
inline constexpr uint8_t SCN_CTRL_IDLE = 0x00;   // control: released
inline constexpr uint8_t SCN_CANCEL = 0x18;      // data: cancel the scan (CAN)
inline constexpr uint8_t SCN_ESC = 0x1B;         // data: start of a command
inline constexpr uint32_t SCN_WAIT_RETRACES = 600; // limit of every wait, in retraces

inline constexpr int16_t SCN_ATTACH_OK = 0;         // scn_attach: the scanner answered
inline constexpr int16_t SCN_ATTACH_NO_CARD = 128;  // scn_attach: the status port reads 0xFF
inline constexpr int16_t SCN_ATTACH_NO_ANSWER = -1; // scn_attach: no answer within 600 retraces

// Stores the status/control port and the data port for all later operations and
// clears the time-out flag; touches no port.
void scn_set_ports(uint16_t status_port, uint16_t data_port);
// Waits (bounded) until status bit 0x01 is clear, writes the low byte of b to the
// data port and 0x81 to the control port. On a time-out nothing is written.
void scn_send_byte(uint16_t b);
// scn_send_byte(v & 0xFF), then scn_send_byte(v >> 8).
void scn_send_word(uint16_t v);
// scn_send_byte(0x1B), then scn_send_byte(letter).
void scn_send_command(uint8_t letter);
// Waits (bounded) for status bit 0x40 and reads one byte from the data port;
// 0 on a time-out (no data read).
uint16_t scn_read_reply();
// Waits (bounded) for status bit 0x80 and reads one 16-bit word from the data
// port; 0 on a time-out (no data read).
uint16_t scn_read_word();
// scn_send_byte(0x18), then scn_read_reply() (the reply is not looked at).
void scn_cancel();
// The attach: one status read (0xFF: 128 at once, nothing written); 0x80 to
// control; data and status read and dropped; 0x00 to data and 0x81 to control;
// then up to 600 times one retrace wait (gdc_wait_vsync) and a status read, with
// bit 0x40 ending it: one data read, result 0. After 600: 0x00 to control, -1.
// While timed out: -1 at once, no port access.
int16_t scn_attach();
// The release: 0x00 to data and 0x81 to control (bit 0x01 not consulted); the
// reply (bounded wait); one more data read; 0x00 to control. Returns 0. Works
// without a preceding attach and after a time-out (see the rule above).
int16_t scn_release();

// True when a wait inside an exchange ran out (see the time-out rule).
bool scn_timed_out();
// True between a successful scn_attach() and scn_release().
bool scn_attached();

} // namespace vantu
