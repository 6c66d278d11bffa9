// A real scanner, driven through SANE, as the scanner model's bed.
//
// The program still speaks the JX-100's protocol to the scanner model; only
// what lies on the bed comes from the device. The device is held by a helper
// process (helper_process.h); the program's own process never loads SANE.
// Each scan the model makes is one device scan: the trial read and a grey
// scan read their one pass from it, and a colour scan's green pass takes the
// device's colour rows as they come while the model spools red and blue for
// the passes after it (colour_spool.h). A device scan covers just the window
// the pass needs (device_geometry.h), at the resolution the helper chose, and
// its rows are placed by the window and resolution the device reports after
// every option is set. Rows go to the sampler as the device delivers them.
//
// Faults: a device that reports an error, a frame shorter than announced, a
// helper that ends, and a device that gives no data for `timeout` seconds end
// the pass (the scanner model then stops answering, as a scanner that hangs),
// and the helper is ended at once. The status text is written to standard
// error once, as "vantu: SANE: TEXT", on the way out (after the display is
// given back). An empty document feeder before any data ends the run at once
// with "原稿がありません." and status 255. Every way out of the program ends
// the helper (a cleanup of the Scanner stage).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "jx100/bed_source.h"
#include "jx100/device_geometry.h"
#include "jx100/helper_process.h"

namespace vantu::jx100 {

// Why a SANE device could not be had.
enum class SaneError {
    None,    // opened
    Open,    // no device, it cannot be opened, or no helper: "スキャナ %s を開けません."
    Options, // an option unknown to the device, or a value it refuses: VANTU_SANE_OPTIONS is invalid
};

class SaneBed : public BedSource {
public:
    // Starts the helper, opens the device named `device` (empty: the first
    // SANE lists) and tries `options` on it. On failure: null, `error` says
    // why, `name` is the device name to show and `status` the helper's status text.
    static std::unique_ptr<SaneBed> open(const std::string& device, const std::vector<host::SaneOption>& options,
                                         uint32_t timeout_seconds, SaneError& error, std::string& name,
                                         std::string& status);
    ~SaneBed() override;
    SaneBed(const SaneBed&) = delete;
    SaneBed& operator=(const SaneBed&) = delete;

    std::unique_ptr<LineSource> begin_pass(const BedWindow& window) override;
    bool colour_in_one_scan() const override { return true; }

    // The helper holding the open device: started, and the device opened
    // again, when none does (after a cancel or a fault); null with the fault
    // recorded when that fails.
    HelperProcess* helper();
    // The helper holding the device now, if any.
    HelperProcess* current_helper() { return m_helper.get(); }
    // Ends the helper (a scan in progress is cancelled); the next pass starts another.
    void end_helper();
    // Records a fault to be told on standard error (the first one only), and ends the helper.
    void fault(const std::string& text);
    // Ends the run at once: the feeder is empty ("原稿がありません.", status 255).
    [[noreturn]] void feeder_empty();
    // Writes the first fault's status text on standard error ("vantu: SANE: ...").
    void report_fault() const;
    uint32_t timeout_seconds() const { return m_timeout; }

private:
    SaneBed() = default;

    // The helper started and the device opened; false with `error` and `status`.
    bool start_helper(SaneError& error, std::string& status);

    std::string m_device;                    // the device's name, as opened first
    std::vector<host::SaneOption> m_options; // the user's options
    uint32_t m_timeout = 60;                 // seconds without data before giving up
    std::unique_ptr<HelperProcess> m_helper; // the helper holding the device, if any
    std::optional<std::string> m_fault;      // the status text of the first fault
    int m_cleanup = 0;                       // handle of the Scanner-stage cleanup
    int m_report = 0;                        // handle of the cleanup that tells the fault
};

// The SANE devices as VANTU_SCANNER names them, one a line ("sane:NAME  VENDOR
// MODEL TYPE"), asked of a helper; false with `status` when none can be listed.
bool list_sane_devices(std::vector<std::string>& lines, std::string& status);

} // namespace vantu::jx100
