// The messages between the program and its SANE helper process (vantu-sane).
//
// The helper holds the SANE device; the program never loads SANE itself. The
// helper reads requests on its standard input and writes answers on its
// standard output; its standard error is the program's, so a backend's
// SANE_DEBUG_* lines reach whoever runs the program. A third descriptor,
// CANCEL_FD, is the program's way to stop the helper at any moment: the helper
// watches it from a thread of its own, and once it becomes readable or its
// writer closes it, any scan in progress is cancelled and the helper closes
// the device and ends. End of file on the standard input ends it too.
//
// Every message is a header (its kind and the length of its payload, native
// byte order: both ends run on one machine) and the payload.
//
// Requests:   List                 -> Device ... DevicesEnd
//             Open                 -> Opened | Refused
//             Scan (after Opened)  -> Started, Rows ..., Done | Fault
// A Scan lying wholly beyond the device's reach answers Started with `blank`
// set and Done. The rows of a scan are 8-bit samples, `channels` (1 grey, 3
// red, green, blue) per pixel, whole rows in each Rows message; Done comes
// only once every row the device announced has come (a device that knows no
// height is read to its end).
#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vantu::sane_wire {

inline constexpr int CANCEL_FD = 3;                   // the helper's cancel descriptor
inline constexpr char HELPER_NAME[] = "vantu-sane";   // installed beside the program
inline constexpr std::size_t ROWS_BYTES = 64 * 1024;  // a Rows message's payload, at most (one row may pass it)
inline constexpr uint32_t PAYLOAD_LIMIT = 1u << 26;   // a longer payload is a broken helper

enum class Kind : uint32_t {
    // The program's requests.
    List = 1, // no payload
    Open = 2, // the device's name (empty: the first SANE lists), then "\0name\0value" per user option
    Scan = 3, // ScanRequest
    // The helper's answers.
    Device = 16,     // one device: its name, "\0", vendor, model and type
    DevicesEnd = 17, // no payload
    Opened = 18,     // the device's name
    Refused = 19,    // uint32_t Refusal, then the status text
    Started = 20,    // ScanStart
    Rows = 21,       // whole rows
    Done = 22,       // no payload
    Fault = 23,      // uint32_t FaultKind, then the status text
};

// Why Open was refused.
enum class Refusal : uint32_t {
    Open = 1,    // no such device, or it cannot be opened
    Options = 2, // a user option unknown to the device, inactive, or a value it refuses
};

// Why a scan ended before its end.
enum class FaultKind : uint32_t {
    Device = 1, // the device reported an error, or the frame was short
    NoDocs = 2, // the feeder was empty before any data came
};

struct Header {
    Kind kind;       // what the message is
    uint32_t length; // payload bytes that follow
};

// What one pass of the scanner model asks of the device.
struct ScanRequest {
    double x_dpi = 0;     // dots per inch wanted across
    double y_dpi = 0;     // dots per inch wanted along
    double top_mm = 0;    // the first bed line needed, in mm from the device's origin
    double bottom_mm = 0; // the end of the last one
    double width_mm = 0;  // the bed's width, all of which is scanned
};

// A scan as the device took it, read back after every option was set.
struct ScanStart {
    double x_dpi = 0;             // the device's resolution across
    double y_dpi = 0;             // and along
    double left_mm = 0;           // where the first pixel of a row begins, in mm from the origin
    double top_mm = 0;            // where the first row begins
    uint32_t pixels_per_line = 0; // pixels of a row
    uint32_t channels = 0;        // samples per pixel: 1 or 3
    int32_t lines = 0;            // rows announced; -1 when the device does not know
    uint32_t blank = 0;           // 1: nothing of the pass within the device's reach (no rows follow)
};

// Moves all of `size` bytes through `step` (read or write), retrying
// interrupted and partial calls; false at end of file or on failure.
template <typename Step, typename Byte> bool transfer_all(Step step, int fd, Byte* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = step(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool write_all(int fd, const void* data, std::size_t size)
{
    return transfer_all(::write, fd, static_cast<const char*>(data), size);
}

inline bool read_all(int fd, void* data, std::size_t size)
{
    return transfer_all(::read, fd, static_cast<char*>(data), size);
}

// One message: the header, then the payload (each pipe has one writer).
inline bool send(int fd, Kind kind, const void* payload, std::size_t size)
{
    const Header h{kind, static_cast<uint32_t>(size)};
    return write_all(fd, &h, sizeof h) && (size == 0 || write_all(fd, payload, size));
}

inline bool send(int fd, Kind kind, std::string_view text = {}) { return send(fd, kind, text.data(), text.size()); }

// A message whose payload is a uint32_t code, then text.
inline bool send_coded(int fd, Kind kind, uint32_t code, std::string_view text)
{
    std::string payload(reinterpret_cast<const char*>(&code), sizeof code);
    payload += text;
    return send(fd, kind, payload);
}

// The code and text of a payload made by send_coded (code 0 when too short).
inline uint32_t code_of(const std::string& payload, std::string& text)
{
    uint32_t code = 0;
    if (payload.size() < sizeof code) {
        text.clear();
        return 0;
    }
    std::memcpy(&code, payload.data(), sizeof code);
    text = payload.substr(sizeof code);
    return code;
}

} // namespace vantu::sane_wire
