// The SANE helper process (vantu-sane, installed beside the program), as the
// program sees it: started, spoken to over pipes (sane_wire.h), waited for
// with poll() so that signals are looked at while the device works, and
// ended: asked to cancel and close the device, and killed when it has not
// ended within a second.
//
// The helper dies with the program (PR_SET_PDEATHSIG), holds none of the
// program's descriptors but its three pipes and standard error, and ignores
// the terminal's signals (SIGINT, SIGQUIT, SIGHUP): a Ctrl+C reaches the
// program, which ends the helper itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "jx100/sane_wire.h"

namespace vantu::jx100 {

// One message from the helper.
struct HelperMessage {
    sane_wire::Kind kind = sane_wire::Kind::Done;
    std::string payload;
};

class HelperProcess {
public:
    // Starts the helper; null with `why` when it cannot be started.
    static std::unique_ptr<HelperProcess> start(std::string& why);
    // Ends the helper (end()).
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Sends a request; false when the helper is gone.
    bool send(sane_wire::Kind kind, const std::string& payload = {});

    enum class Wait {
        Message,  // `message` holds the next message
        TimedOut, // nothing came for `limit`
        Gone,     // the helper ended, or spoke nonsense
    };
    // The next message, waiting at most `limit` for it. A signal that arrives
    // meanwhile ends the run (host::check_interrupt) within a tenth of a second.
    Wait next(HelperMessage& message, std::chrono::milliseconds limit);

    // Asks the helper to cancel and end, gives it a second, then kills it;
    // the process is reaped. Later calls do nothing.
    void end();

    pid_t pid() const { return m_pid; }

private:
    HelperProcess() = default;
    // Takes one whole message off m_in when there is one.
    bool take_message(HelperMessage& message);
    // Waits for the helper's end until `deadline`; true once it is reaped.
    bool reaped_by(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;          // the helper, until reaped
    int m_requests = -1;       // its standard input
    int m_answers = -1;        // its standard output (non-blocking)
    int m_cancel = -1;         // its cancel descriptor
    std::vector<char> m_in;    // bytes read, not yet taken as messages
    bool m_broken = false;     // the helper's answers ended or made no sense
};

// The path of the helper: beside the program's own executable.
std::string helper_path();

} // namespace vantu::jx100
