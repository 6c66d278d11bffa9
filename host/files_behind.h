// The output file's jobs, as ReplacingFile hands them over and later waits
// for them by ticket.
//
// They run on the program's thread as they are handed over, one after the
// other, so a ticket's job has always run by the time it is waited for. The
// file layer had threads for them and for the bank writes and deletes; in the
// scan benchmark none of those threads saved time on the largest scan, and
// together they cost a third more processor time (their wake-ups, and the
// system's own locks between them), so the file operations are plain ones now
// (bench/README.md has the figures).
#pragma once

#include <cstdint>
#include <functional>

namespace vantu::host {

// Where a job belongs: the writes of an output file.
enum class Lane { Output };

// Runs the job now and gives its ticket (counting up from 1). The job counts
// no faults: the caller does that. `wake` is not looked at.
uint64_t file_job_behind(Lane lane, std::function<void()> job, bool wake = true);
// Returns at once: the ticket's job has run.
void file_job_wait(Lane lane, uint64_t ticket);

} // namespace vantu::host
