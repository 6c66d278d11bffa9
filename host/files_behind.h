// File operations done behind the program's back, on the file layer's own
// thread, so that the program computes while the system moves its bytes.
//
// Each operation is handed over at once and its outcome is taken later, at a
// point the caller chooses (at the latest where the plain operation's result
// would be needed: a write's at the file's close). The outcomes are the DOS
// codes of files.h, step by step, exactly as the plain operations give them.
//
// The fault injection of files.h counts these operations on the program's
// thread in the program's own order: a write and a close when they are handed
// over, a read ahead's open, read and close when its outcome is taken, a
// delete when it is handed over. A step it makes fail fails as the plain
// operation would, and the caller learns so at once (write, delete) or when it
// takes the outcome (read ahead).
//
// The jobs go to lanes of the file layer's threads. Jobs of one lane start in
// the order they were handed over, and no job waits for another: a write and
// the close after it are one job. Bank writes and reads have two threads,
// deletes two of their own (most of the system's work for a bank's file goes
// on side by side with another's) and an output file's writes one, so that
// the writer's reads, deletes and output go on at the same time.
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
    Files,   // bank writes and reads: two threads
    Deletes, // deletes: two threads
    Output,  // an output file's writes: one thread
};

// What a write handed over found: the open's code (when the write opened the
// file itself), the write's code and count, the close's code (dos_ok when the
// file was not to be closed). When the open failed nothing was written or closed.
struct WriteOutcome {
    int open = dos_ok;
    int write = dos_ok;
    std::size_t done = 0;
    int close = dos_ok;
};

// A write on its way. Empty (ticket 0) before the first one, when the fault
// injection refused its open, and once taken.
struct BehindWrite {
    uint64_t ticket = 0;                   // the file thread's ticket; 0 none
    bool refused = false;                  // the fault injection failed a step already
    std::shared_ptr<WriteOutcome> outcome; // filled in by the file thread
};

// Hands over opening the existing file at path for writing (Follow::NoLinks),
// writing the n bytes at data from its start and closing it. The fault
// injection counts the open, the write and the close now, in this order: a
// failed open (code 5 in `open`, refused) makes the rest count nothing more and
// nothing is handed over; a failed write writes nothing; a failed close still
// closes. The bytes must stay unchanged until the outcome is taken.
BehindWrite file_open_write_behind(const std::string& path, const void* data, std::size_t n, bool wake = true);
// True when the write has ended (its outcome can be taken without waiting).
bool file_write_behind_done(const BehindWrite& w);
// Waits for the write and gives its outcome; the write is then no longer
// pending. An empty write gives dos_ok. A write that no thread has started yet
// is carried out here.
WriteOutcome file_write_behind_take(BehindWrite& w);
// Waits for the write without taking its outcome (its bytes may go away then).
void file_write_behind_wait(const BehindWrite& w);

// What a read ahead found: the codes of the open, the read and the close, and
// the count read. When the open failed nothing was read or closed.
struct ReadOutcome {
    int open = dos_ok;
    int read = dos_ok;
    std::size_t done = 0;
    int close = dos_ok;
};

// A whole-file read on its way.
struct AheadRead {
    uint64_t ticket = 0;
    std::shared_ptr<ReadOutcome> outcome;
    bool pending() const { return ticket != 0; }
};

// Hands over opening the file at path for reading (Follow::NoLinks), reading up
// to n bytes into buffer from its start and closing it. The buffer must not be
// touched until the outcome is taken.
AheadRead file_read_ahead(const std::string& path, void* buffer, std::size_t n, bool wake = true);
// Waits for the read, then lets the fault injection count its open, read and
// close in this order, as file_open, file_read and file_close would: a failed
// open makes the rest count nothing more; a failed read counts 0 bytes.
ReadOutcome file_read_ahead_take(AheadRead& r);
// Waits for the read and forgets it, counting nothing (a read no longer wanted).
void file_read_ahead_discard(AheadRead& r);

// Hands a job of the file layer over to a lane (for the file layer's own
// classes, such as ReplacingFile); its ticket, for file_job_wait. The job
// counts no faults: the caller does that on the program's thread.
uint64_t file_job_behind(Lane lane, std::function<void()> job, bool wake = true);
// Returns once that job has run (on a lane that keeps its order, with every job handed over before it).
void file_job_wait(Lane lane, uint64_t ticket);

// A delete on its way.
struct BehindDelete {
    uint64_t ticket = 0;
    bool refused = false;             // the fault injection failed it: nothing was handed over
    std::shared_ptr<int> outcome;     // the code of file_delete
    bool pending() const { return ticket != 0 || refused; }
};

// Hands over deleting the file at path.
BehindDelete file_delete_behind(const std::string& path);
// Waits for the delete and gives its code (as file_delete's).
int file_delete_behind_take(BehindDelete& d);

} // namespace vantu::host
