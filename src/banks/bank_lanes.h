// Bank writes, reads and deletes done on the file layer's lanes
// (host/file_lane.h) while the program computes, with the meaning of the plain
// operations of bank_files.h.
//
// Only the file system calls move to the lanes. The fault injection counts
// each bank's operations on the program's thread, at the point where the plain
// operation would have made them (a write when it is handed over, a read back
// when the writer takes the bank); a fault found there, or found by a lane, ends
// the program with the plain operation's message, at the next point where the
// program meets the lane: the next hand-over, the end of a pass, the taking of
// the bank. The run's list of banks is kept on the program's thread.
//
// No two jobs on one bank's file are ever on their way at once, on one lane or
// on two: a bank is written once, in one batch; a writer opens it only after
// the passes' writes have all ended, and deletes it only once it has read it.
// Builds with assertions check this at every hand-over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/file_lane.h"
#include "host/files.h"
#include "src/banks/bank_files.h"

namespace vantu {

// The bank writes of the scan passes, handed to the "writes" lanes in batches
// of BATCH banks, the batches to the LANES lanes in turn. SETS batches of bank
// buffers: one is filled while the lanes write the others. Two lanes, since
// the writes of one take about as long as the passes' own work, and a pass
// would wait for it.
class BankWrites {
public:
    static constexpr unsigned BATCH = 8; // banks handed over at once
    static constexpr unsigned LANES = 2; // lanes the batches go to in turn
    static constexpr unsigned SETS = 4;  // batches of buffers

    BankWrites();
    // Waits for the writes handed over (a failure that no one took is not
    // reported: the run is ending another way).
    ~BankWrites();
    BankWrites(const BankWrites&) = delete;
    BankWrites& operator=(const BankWrites&) = delete;

    // The buffer (BANK_BUFFER_BYTES) for the next bank's bytes; its earlier
    // write has ended.
    uint8_t* buffer();
    // Hands over writing the record's byte count from buffer(). The fault
    // injection counts the write's operations now; a fault it makes ends the
    // program with its message (bank_files.h), once the writes before have
    // ended (an earlier failure is reported first). A failure the lane finds is
    // reported here once its batch comes round again, or by finish().
    void write(const BankFile* record);
    // Waits for every write handed over; the first that failed ends the
    // program with its message.
    void finish();

private:
    struct Write {
        std::string path;                 // the bank's file
        const uint8_t* data = nullptr;    // its bytes, in one of the buffers
        uint16_t bytes = 0;               // its byte count
        uint16_t number = 0;              // its bank number, for the message
        BankFault fault = BankFault::None; // what the lane found
    };
    struct Batch {
        std::vector<Write> writes;         // the batch's banks
        host::FileLane* lane = nullptr;    // the lane it was handed to; null before
        host::FileLane::Ticket ticket = 0; // its job on that lane
    };
    // Hands the batch being filled over and goes on with the next one, once
    // its writes have ended.
    void hand_over();
    // Waits for the batch's writes and ends the program on a failure; empties it.
    void settle(Batch& batch);

    std::unique_ptr<uint8_t[]> m_buffers; // SETS x BATCH bank buffers, batch 0's first
    Batch m_batch[SETS];                  // batch k uses the k-th BATCH buffers
    unsigned m_current = 0;               // the batch being filled
    unsigned m_handed = 0;                // batches handed over, for the lanes' turns
    // Last, so that they end (waiting for their jobs) before what the jobs use goes.
    host::FileLane m_lanes[LANES]{host::FileLane{"writes"}, host::FileLane{"writes"}};
};

// The bank reads of a writer, with the "reads" lane: the banks' files opened
// ahead there, and deleted there once read. The bytes themselves are read on
// the program's thread, into the buffer that the writer turns into output at
// once (read there, they are in its processor's cache, where a read on another
// thread would leave them in that one's). A writer asks for banks ahead of need
// and takes them in any order; the deletes of the banks taken go over with the
// next hand-over.
class BankReads {
public:
    BankReads() = default;
    // Waits for the lanes' jobs and closes the files opened and not taken (a
    // failure no one took is not reported).
    ~BankReads();
    BankReads(const BankReads&) = delete;
    BankReads& operator=(const BankReads&) = delete;

    // Asks for the record's bank to be opened with the next hand_over(); the
    // number to take it by.
    std::size_t ask(const BankFile* record);
    // Hands the opens asked for over, and the closes and deletes of the banks
    // taken since the last hand-over.
    void hand_over();
    // Reads back the bank asked for as `request` into buffer (BANK_BUFFER_BYTES):
    // waits for its open, then reads it here (the fault injection counts its
    // open, read, close and delete now; a bank that cannot be opened or read in
    // full ends the program with its message, bank_files.h); its close and its
    // delete go over with the next hand_over().
    void take(std::size_t request, uint8_t* buffer);
    // Hands the deletes left over and waits for them.
    void finish();

private:
    struct Open {
        std::string path;                    // the bank's file
        uint16_t bytes = 0;                  // its byte count
        uint16_t number = 0;                 // its bank number, for the message
        host::FileHandle handle = host::no_file; // opened by the lane; no_file when the open failed
        host::FileLane::Ticket ticket = 0;   // its job; 0 before it is handed over
        bool taken = false;                  // the writer has taken it
    };
    struct Deletes {
        std::vector<host::FileHandle> handles; // the banks' files read, to close first
        std::vector<std::string> paths;    // the banks' files
        std::vector<int> codes;            // file_delete_unfaulted's code for each
        host::FileLane::Ticket ticket = 0; // its job
    };
    // Takes the banks whose deletes have ended off the run's list (all with `all`).
    void settle_deletes(bool all);

    std::deque<Open> m_requests;                 // from number m_first on, not all taken
    std::size_t m_first = 0;                     // the request number of m_requests.front()
    std::vector<Open*> m_asked;                  // asked for, not yet handed over
    std::vector<std::string> m_to_delete;        // taken, their deletes not yet handed over
    std::vector<host::FileHandle> m_to_close;    // read, their closes not yet handed over
    std::deque<std::unique_ptr<Deletes>> m_deleting; // deletes handed over, not yet settled
    // Last, so that it ends (waiting for its jobs) before what they use goes.
    host::FileLane m_lane{"reads"};
};

} // namespace vantu
