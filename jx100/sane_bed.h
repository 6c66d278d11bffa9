// A real scanner, driven through SANE, as the scanner model's bed.
//
// The program still speaks the JX-100's protocol to the scanner model; only
// what lies on the bed comes from the device. Each pass the model reads (the
// trial read, each colour pass, the grey pass) is one SANE scan of just the
// window the pass needs (device_geometry.h): Color mode when the device has
// one (the model takes the pass's channel, or the grey of the three), else
// Gray; 8 bits per sample where offered; in each direction the smallest
// resolution the device offers at or above the pass's dots per inch, else its
// largest. Rows go to the sampler as the device delivers them, so memory holds
// a line or two. The user's own options (VANTU_SANE_OPTIONS) are set after the
// device is opened and again before every scan.
//
// Faults: any status of sane_start() or sane_read() other than success or end
// of frame, and a device that gives no data for `timeout` seconds, end the
// pass (the scanner model then stops answering, as a scanner that hangs). The
// status text is written to standard error once, as "vantu: SANE: TEXT", on the
// way out (after the display is given back). Every way out of the program
// cancels the scan and closes the device (a cleanup of the Scanner stage).
#pragma once

#include <sane/sane.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "jx100/bed_source.h"
#include "jx100/device_geometry.h"

namespace vantu::jx100 {

// Why a SANE device could not be had.
enum class SaneError {
    None,    // opened
    Open,    // no device, or it cannot be opened: "スキャナ %s を開けません."
    Options, // an option unknown to the device, or a value it refuses: VANTU_SANE_OPTIONS is invalid
};

class SaneBed : public BedSource {
public:
    // Opens the device named `device` (empty: the first SANE lists) and sets
    // `options` on it. On failure: null, `error` says why, `name` is the device
    // name to show and `status` SANE's own status text (or ours).
    static std::unique_ptr<SaneBed> open(const std::string& device, const std::vector<host::SaneOption>& options,
                                         uint32_t timeout_seconds, SaneError& error, std::string& name,
                                         std::string& status);
    ~SaneBed() override;
    SaneBed(const SaneBed&) = delete;
    SaneBed& operator=(const SaneBed&) = delete;

    std::unique_ptr<LineSource> begin_pass(const BedWindow& window) override;

    // Cancels a scan in progress (sane_cancel); harmless when none is. A scan
    // that gave no data yet is cancelled no sooner than 200 ms after its start
    // (see sane_bed.cpp).
    void cancel();
    // The scan in progress has given data.
    void data_seen();
    // Cancels and closes the device, and leaves SANE when no device scan ever
    // ran (see sane_bed.cpp); later calls do nothing.
    void close();
    // Puts back the handlers of SIGINT, SIGTERM, SIGHUP and SIGPIPE that were
    // in place when the device was opened, where a backend changed them: some
    // backends' reader threads set SIGTERM to its default for the whole process
    // (which would end the run without its cleanup), and SANE's thread helper
    // sets SIGPIPE to its default when a reader ends.
    void keep_signal_handlers();
    // Holds SIGINT, SIGTERM and SIGHUP back (they stay pending) while a
    // device's reader thread starts, and lets them through again, with the
    // handlers put back first.
    void block_run_signals();
    void release_run_signals();
    // Records a fault to be told on standard error (the first one only).
    void fault(const std::string& text);
    // Writes the first fault's status text on standard error ("vantu: SANE: ...").
    void report_fault() const;
    uint32_t timeout_seconds() const { return m_timeout; }
    SANE_Handle handle() const { return m_handle; }

private:
    SaneBed() = default;

    // The option's index by name; -1 when the device has none (or it is inactive).
    int option(const char* name) const;
    // Sets the user's options; false with `status` on the first one refused.
    bool set_user_options(std::string& status);
    // Sets mode, depth, resolutions and window for the pass; false with `status` on failure.
    bool set_scan_options(const BedWindow& window, bool& empty, DeviceScan& scan, std::string& status);

    SANE_Handle m_handle = nullptr;          // the open device
    bool m_sane_up = false;                  // sane_init() has been called
    bool m_closed = false;                   // close() has run
    bool m_ever_started = false;             // a device scan was started at least once
    std::vector<host::SaneOption> m_options; // the user's options
    uint32_t m_timeout = 60;                 // seconds without data before giving up
    std::optional<std::string> m_fault;      // the status text of the first fault
    int m_cleanup = 0;                       // handle of the Scanner-stage cleanup
    int m_report = 0;                        // handle of the cleanup that tells the fault
    struct sigaction m_handlers[4] = {};     // SIGINT, SIGTERM, SIGHUP, SIGPIPE as they were at open
    sigset_t m_old_mask = {};                // the signal mask before block_run_signals()
    bool m_signals_blocked = false;          // block_run_signals() is in force
    bool m_started = false;                  // sane_start() was called and the scan not cancelled
    bool m_data_seen = false;                // that scan has given data
    std::chrono::steady_clock::time_point m_started_at; // when sane_start() was called
};

} // namespace vantu::jx100
