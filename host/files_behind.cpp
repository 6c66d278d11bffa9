// File operations done behind the program's back, on the file layer's threads.
#include "host/files_behind.h"

#include <cassert>
#include <set>

#include "host/env.h"
#include "host/file_worker.h"

namespace vantu::host {

namespace {

// The threads of a lane: `threads`, or none when VANTU_FILE_LANES_OFF names it.
unsigned lane_threads(const char* name, unsigned threads)
{
    const std::string off = "," + env("VANTU_FILE_LANES_OFF").value_or("") + ",";
    return off.find("," + std::string(name) + ",") == std::string::npos ? threads : 0;
}

FileWorker& worker(Lane lane)
{
    static FileWorker writes = FileWorker::any_order(lane_threads("writes", 1));
    static FileWorker deletes = FileWorker::any_order(lane_threads("deletes", 1));
    static FileWorker output = FileWorker::kept_order(lane_threads("output", 1) != 0);
    switch (lane) {
    case Lane::Deletes: return deletes;
    case Lane::Output: return output;
    case Lane::Writes: break;
    }
    return writes;
}

// The callers' rule (files_behind.h): a job handed over for a path with one
// on its way already is a fault of the caller. Checked on the program's
// thread, which hands every job over and takes every outcome.
#ifndef NDEBUG
std::set<std::string>& paths_on_their_way()
{
    static std::set<std::string> paths;
    return paths;
}
#endif

// Hands the job over for t's path; t's number is its ticket then.
void hand_over(FileTicket& t, std::function<void()> job, bool wake)
{
#ifndef NDEBUG
    const bool alone = paths_on_their_way().insert(t.path).second;
    assert(alone && "two file jobs on one path on their way at once");
#endif
    t.number = worker(t.lane).submit(std::move(job), wake);
}

// Waits for t's job, which is no longer on its way then.
void wait_taken(const FileTicket& t)
{
    if (t.number == 0)
        return;
    worker(t.lane).wait(t.number);
#ifndef NDEBUG
    paths_on_their_way().erase(t.path);
#endif
}

// A ticket for an operation on path, with its outcome made.
FileTicket ticket_for(Lane lane, const std::string& path)
{
    FileTicket t;
    t.lane = lane;
    t.path = path;
    t.outcome = std::make_shared<FileOutcome>();
    return t;
}

} // namespace

FileTicket file_open_write_behind(const std::string& path, const void* data, std::size_t n, bool wake)
{
    FileTicket t = ticket_for(Lane::Writes, path);
    if (file_fault_now()) {
        t.refused = true;
        t.outcome->open = dos_access_denied;
        return t;
    }
    const bool write_fails = file_fault_now();
    const bool close_fails = file_fault_now();
    t.refused = write_fails || close_fails;
    if (write_fails)
        t.outcome->transfer = dos_access_denied;
    hand_over(t, [path, data, n, write_fails, close_fails, out = t.outcome] {
        FileHandle h = no_file;
        out->open = file_open_unfaulted(path, Access::Write, h, Follow::NoLinks);
        if (out->open != dos_ok)
            return;
        if (!write_fails)
            out->transfer = file_write_unfaulted(h, data, n, out->done);
        int closed = file_close_unfaulted(h);
        out->close = close_fails ? dos_access_denied : closed;
    }, wake);
    return t;
}

FileTicket file_delete_behind(const std::string& path)
{
    FileTicket t = ticket_for(Lane::Deletes, path);
    if (file_fault_now()) {
        t.refused = true;
        t.outcome->open = dos_access_denied;
        return t;
    }
    // Woken once a few deletes wait: a delete is a short job.
    hand_over(t, [path, out = t.outcome] { out->open = file_delete_unfaulted(path); }, false);
    return t;
}

bool file_behind_done(const FileTicket& t) { return t.number == 0 || worker(t.lane).done(t.number); }

void file_behind_wait(const FileTicket& t)
{
    if (t.number != 0)
        worker(t.lane).wait(t.number);
}

FileOutcome file_behind_take(FileTicket& t)
{
    if (!t.pending())
        return FileOutcome{};
    wait_taken(t);
    const FileOutcome o = *t.outcome;
    t = FileTicket{};
    return o;
}

uint64_t file_job_behind(Lane lane, std::function<void()> job, bool wake)
{
    return worker(lane).submit(std::move(job), wake);
}

void file_job_wait(Lane lane, uint64_t ticket) { worker(lane).wait(ticket); }

} // namespace vantu::host
