// vantu-sane: the process that holds a SANE device for vantu (sane_wire.h).
//
// Started by the program only, as "vantu-sane --serve", with its requests on
// standard input, its answers on standard output and the cancel descriptor.
// It dies with the program (the program asks for that before it is started).
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "jx100/sane_wire.h"
#include "sane_helper/device_options.h"
#include "sane_helper/device_scan.h"

namespace vantu::sane_helper {

namespace {

using sane_wire::Kind;

constexpr int IN = STDIN_FILENO;
constexpr int OUT = STDOUT_FILENO;

// The open device and what the program asked of it.
struct Session {
    bool sane_up = false;            // sane_init() has been called
    SANE_Handle handle = nullptr;    // the open device
    std::vector<UserOption> options; // the user's options, set before every scan
};

CancelState g_cancel;

// Watches the cancel descriptor: once it is readable (a byte, or its writer
// gone), a scan in progress is cancelled; the main thread then ends.
void watch_cancel()
{
    pollfd fd{sane_wire::CANCEL_FD, POLLIN, 0};
    while (poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
    g_cancel.cancelled = true;
    std::lock_guard<std::mutex> guard(g_cancel.device);
    if (SANE_Handle h = g_cancel.handle.load())
        sane_cancel(h);
}

bool init(Session& s)
{
    if (!s.sane_up) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return false;
        s.sane_up = true;
    }
    return true;
}

bool list_devices(Session& s)
{
    const SANE_Device** list = nullptr;
    if (init(s) && sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list != nullptr) {
        for (const SANE_Device** d = list; *d != nullptr; ++d) {
            std::string entry = (*d)->name ? (*d)->name : "";
            entry += '\0';
            entry += std::string((*d)->vendor ? (*d)->vendor : "") + " " + ((*d)->model ? (*d)->model : "") + " " +
                     ((*d)->type ? (*d)->type : "");
            if (!sane_wire::send(OUT, Kind::Device, entry))
                return false;
        }
    }
    return sane_wire::send(OUT, Kind::DevicesEnd);
}

// The payload of Open: the device's name, then name and value of each option.
void read_open(const std::string& payload, std::string& device, std::vector<UserOption>& options)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = payload.find('\0', at);
        parts.push_back(payload.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    device = parts[0];
    for (std::size_t k = 1; k + 1 < parts.size(); k += 2)
        options.push_back({parts[k], parts[k + 1]});
}

bool refuse(sane_wire::Refusal why, const std::string& status)
{
    return sane_wire::send_coded(OUT, Kind::Refused, static_cast<uint32_t>(why), status);
}

bool open_device(Session& s, const std::string& payload)
{
    std::string device;
    read_open(payload, device, s.options);
    if (!init(s))
        return refuse(sane_wire::Refusal::Open, "SANE cannot be started");
    if (device.empty()) {
        const SANE_Device** list = nullptr;
        if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || list == nullptr || list[0] == nullptr)
            return refuse(sane_wire::Refusal::Open, "no SANE device found");
        device = list[0]->name;
    }
    SANE_Handle h = nullptr;
    const SANE_Status st = sane_open(device.c_str(), &h);
    if (st != SANE_STATUS_GOOD)
        return refuse(sane_wire::Refusal::Open, sane_strstatus(st));
    s.handle = h;
    g_cancel.handle = h;
    // The user's options are tried at once, after the program's own for a
    // whole-bed scan, so that a wrong one is told before anything is scanned.
    std::string status;
    sane_wire::ScanRequest probe;
    probe.x_dpi = probe.y_dpi = 100;
    probe.bottom_mm = probe.width_mm = 100;
    if (!set_scan_options(h, probe, status) || !set_user_options(h, s.options, status))
        return refuse(sane_wire::Refusal::Options, status);
    return sane_wire::send(OUT, Kind::Opened, device);
}

// Serves requests until the program closes the pipe or cancels.
void serve(Session& s)
{
    for (;;) {
        sane_wire::Header h{};
        if (g_cancel.cancelled || !sane_wire::read_all(IN, &h, sizeof h) || h.length > sane_wire::PAYLOAD_LIMIT)
            return;
        std::string payload(h.length, '\0');
        if (h.length > 0 && !sane_wire::read_all(IN, payload.data(), payload.size()))
            return;
        bool ok = false;
        if (h.kind == Kind::List) {
            ok = list_devices(s);
        } else if (h.kind == Kind::Open && s.handle == nullptr) {
            ok = open_device(s, payload);
        } else if (h.kind == Kind::Scan && s.handle != nullptr && payload.size() == sizeof(sane_wire::ScanRequest)) {
            sane_wire::ScanRequest request;
            std::memcpy(&request, payload.data(), sizeof request);
            ok = run_scan(s.handle, request, s.options, OUT, g_cancel);
        }
        if (!ok)
            return;
    }
}

} // namespace

} // namespace vantu::sane_helper

int main(int argc, char** argv)
{
    using namespace vantu::sane_helper;
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0) {
        std::fprintf(stderr, "vantu-sane: this program is started by vantu, which drives SANE devices through it\n");
        return 2;
    }
    // A program that has gone makes writes fail instead of ending the helper.
    signal(SIGPIPE, SIG_IGN);
    std::thread(watch_cancel).detach();
    Session s;
    serve(s);
    {
        std::lock_guard<std::mutex> guard(g_cancel.device);
        g_cancel.handle = nullptr;
    }
    if (s.handle != nullptr) {
        sane_cancel(s.handle);
        sane_close(s.handle);
    }
    if (s.sane_up)
        sane_exit();
    std::fflush(stderr);
    _exit(0);
}
