// File operations done behind the program's back, on the file layer's thread.
#include "host/files_behind.h"

#include "host/file_worker.h"

namespace vantu::host {

namespace {

// The threads of each lane.
FileWorker& worker(Lane lane = Lane::Files)
{
    // All three workers are built together on the first call, whichever lane it names, and later
    // calls share them.
    static FileWorker files(2), deletes(2), output(1, FileWorker::Order::Kept);
    switch (lane) {
    case Lane::Deletes: return deletes;
    case Lane::Output: return output;
    case Lane::Files: break;
    }
    return files;
}

} // namespace

BehindWrite file_open_write_behind(const std::string& path, const void* data, std::size_t n, bool wake)
{
    BehindWrite w;
    w.outcome = std::make_shared<WriteOutcome>();
    // The fault counter has no lock, so each step's fault is decided here on the calling thread
    // and reaches the job as a plain flag.
    if (file_fault_now()) {
        w.refused = true;
        w.outcome->open = dos_access_denied;
        return w;
    }
    // The close is counted even when the write fails. With a single fault set at operation 2, the
    // open is 1 and passes, the write is 2 and fails, the close is 3 and passes; refused is then
    // true although a job is still handed over.
    const bool write_fails = file_fault_now();
    const bool close_fails = file_fault_now();
    w.refused = write_fails || close_fails;
    if (write_fails)
        w.outcome->write = dos_access_denied;
    // The job owns a copy of the path and a share of the outcome, but only a pointer to the
    // caller's bytes.
    w.ticket = worker().submit([path, data, n, write_fails, close_fails, out = w.outcome] {
        FileHandle h = no_file;
        out->open = file_open_unfaulted(path, Access::Write, h, Follow::NoLinks);
        if (out->open != dos_ok)
            return;
        if (!write_fails)
            out->write = file_write_unfaulted(h, data, n, out->done);
        // The real close runs even when its failure is injected, or the descriptor would leak.
        int closed = file_close_unfaulted(h);
        out->close = close_fails ? dos_access_denied : closed;
    }, wake);
    return w;
}

bool file_write_behind_done(const BehindWrite& w) { return w.ticket == 0 || worker().done(w.ticket); }

WriteOutcome file_write_behind_take(BehindWrite& w)
{
    if (w.ticket == 0) {
        // Refused before anything was handed over (a failed open), or nothing at all.
        WriteOutcome o = w.outcome ? *w.outcome : WriteOutcome{};
        w = BehindWrite{};
        return o;
    }
    worker().wait(w.ticket);
    // Copied only after the wait, because the job fills the outcome in without a lock.
    WriteOutcome o = *w.outcome;
    w = BehindWrite{};
    return o;
}

void file_write_behind_wait(const BehindWrite& w)
{
    if (w.ticket != 0)
        worker().wait(w.ticket);
}

AheadRead file_read_ahead(const std::string& path, void* buffer, std::size_t n, bool wake)
{
    AheadRead r;
    r.outcome = std::make_shared<ReadOutcome>();
    r.ticket = worker().submit([path, buffer, n, out = r.outcome] {
        FileHandle h = no_file;
        out->open = file_open_unfaulted(path, Access::Read, h, Follow::NoLinks);
        if (out->open != dos_ok)
            return;
        out->read = file_read_unfaulted(h, buffer, n, out->done);
        out->close = file_close_unfaulted(h);
    }, wake);
    return r;
}

ReadOutcome file_read_ahead_take(AheadRead& r)
{
    // Unlike an empty write, an empty read reports file not found.
    if (!r.pending())
        return ReadOutcome{dos_file_not_found, dos_ok, 0, dos_ok};
    worker().wait(r.ticket);
    ReadOutcome o = *r.outcome;
    r = AheadRead{};
    // The faults, counted as the plain open, read and close count them.
    if (file_fault_now())
        o.open = dos_access_denied;
    if (o.open != dos_ok)
        return ReadOutcome{o.open, dos_ok, 0, dos_ok};
    // The bytes may already be in the buffer, but a count of 0 tells the caller to use none of
    // them.
    if (file_fault_now()) {
        o.read = dos_access_denied;
        o.done = 0;
    }
    if (file_fault_now())
        o.close = dos_access_denied;
    return o;
}

void file_read_ahead_discard(AheadRead& r)
{
    // The job writes into the caller's buffer, which must outlive it.
    if (r.pending())
        worker().wait(r.ticket);
    r = AheadRead{};
}

uint64_t file_job_behind(Lane lane, std::function<void()> job, bool wake)
{
    return worker(lane).submit(std::move(job), wake);
}

// The lane must be the one the job was handed to, since the ticket comes from that lane's worker.
void file_job_wait(Lane lane, uint64_t ticket) { worker(lane).wait(ticket); }

BehindDelete file_delete_behind(const std::string& path)
{
    BehindDelete d;
    // Preset to code 5, so a refused delete already holds its result; a job overwrites it.
    d.outcome = std::make_shared<int>(dos_access_denied);
    if (file_fault_now()) {
        d.refused = true;
        return d;
    }
    d.ticket = worker(Lane::Deletes).submit([path, out = d.outcome] { *out = file_delete_unfaulted(path); });
    return d;
}

int file_delete_behind_take(BehindDelete& d)
{
    if (!d.pending())
        return dos_ok;
    // A refused delete is pending with ticket 0, so there is no job to wait for.
    if (d.ticket != 0)
        worker(Lane::Deletes).wait(d.ticket);
    int code = *d.outcome;
    d = BehindDelete{};
    return code;
}

} // namespace vantu::host
