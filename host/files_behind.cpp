// The output file's jobs, run as they are handed over.
#include "host/files_behind.h"

namespace vantu::host {

uint64_t file_job_behind(Lane, std::function<void()> job, bool)
{
    static uint64_t tickets = 0;
    job();
    return ++tickets;
}

void file_job_wait(Lane, uint64_t) {}

} // namespace vantu::host
