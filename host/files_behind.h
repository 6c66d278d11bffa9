// File operations done behind the program's back, on threads of the file
// layer (file_worker.h), so that the program computes while the system moves
// its bytes.
//
// Each operation is handed over at once and its outcome is taken later, at a
// point the caller chooses (at the latest where the plain operation's result
// would be needed: a write's at the file's close). The outcomes are the DOS
// codes of files.h, step by step, exactly as the plain operations give them.
//
// The fault injection of files.h counts these operations on the program's
// thread when they are handed over, in the program's own order: a write's
// open, write and close, a delete. A step it makes fail fails as the plain
// operation would, and the caller learns so at once.
//
// The jobs go to lanes, each with a thread of its own (one thread each: more
// cost more processor time in wake-ups and in the file system's locks than
// they save). Jobs of one lane start in the order they were handed over, and
// a job never waits for another: a write and the close after it are one job.
// A job that its lane's thread has not started when it is waited for runs on
// the waiting thread, so the jobs of the bank lanes may end in any order; the
// output lane keeps their order. Bank reads have no lane: read on the
// program's thread they cost no more time (the scan benchmark).
//
// One rule binds the callers: no two jobs on one path are ever on their way at
// the same time (a job is on its way from its hand-over until its outcome is
// taken), since their order on the threads is not known.
// Builds with assertions check it.
//
// The environment variable VANTU_FILE_LANES_OFF (a comma-separated list of
// "writes", "deletes", "output") makes the lanes named run their jobs
// on the program's thread as they are handed over, as the plain operations
// would: the scan benchmark measures with it what each lane saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/files.h"

namespace vantu::host {

// The threads a job goes to.
enum class Lane {
    Writes,  // bank writes
    Deletes, // bank deletes
    Output,  // an output file's writes, in the order handed over
};

// What a job found, step by step. For a write: the open's code, the write's
// code and count, the close's code; when the open failed nothing was written
// or closed. For a delete: its code in `open`.
struct FileOutcome {
    int open = dos_ok;     // the open's code (a delete's own code)
    int transfer = dos_ok; // the write's code
    std::size_t done = 0;  // bytes written
    int close = dos_ok;    // the close's code
};

// A write or a delete on its way. Empty before one is handed
// over and once its outcome is taken.
struct FileTicket {
    Lane lane = Lane::Writes;             // the lane it went to, which tells the operation
    uint64_t number = 0;                  // the lane's ticket; 0 when nothing was handed over
    std::string path;                     // the file it works on
    bool refused = false;                 // the fault injection failed a step already
    std::shared_ptr<FileOutcome> outcome; // filled in by the job; none when empty
    bool pending() const { return outcome != nullptr; }
};

// Hands over opening the existing file at path for writing (Follow::NoLinks),
// writing the n bytes at data from its start and closing it. The fault
// injection counts the open, the write and the close now, in this order: a
// failed open (code 5 in `open`, refused) makes the rest count nothing more and
// nothing is handed over; a failed write writes nothing; a failed close still
// closes. The bytes must stay unchanged until the write has ended. A sleeping
// thread is woken only with `wake` (or once a few jobs wait).
FileTicket file_open_write_behind(const std::string& path, const void* data, std::size_t n, bool wake = true);
// Hands over deleting the file at path; a delete the fault injection fails is
// refused, with nothing handed over. The lane's thread is woken once a few
// deletes wait (or one is waited for).
FileTicket file_delete_behind(const std::string& path);

// True when the job has ended (its outcome can be taken without waiting); also
// for an empty ticket.
bool file_behind_done(const FileTicket& t);
// Waits for the job without taking its outcome (a write's bytes may go away then).
void file_behind_wait(const FileTicket& t);
// Waits for the job and gives its outcome; the ticket is empty then. A job
// that no thread has started yet is carried out here. An empty ticket gives an
// outcome of dos_ok.
FileOutcome file_behind_take(FileTicket& t);

// Hands a job of the file layer over to a lane (for the file layer's own
// classes, such as ReplacingFile); its ticket, for file_job_wait. The job
// counts no faults: the caller does that on the program's thread.
uint64_t file_job_behind(Lane lane, std::function<void()> job, bool wake = true);
// Returns once that job has run (on a lane that keeps its order, with every job handed over before it).
void file_job_wait(Lane lane, uint64_t ticket);

} // namespace vantu::host
