// Bank writes, reads and deletes on the file layer's lanes.
#include "src/banks/bank_lanes.h"

#include <cassert>
#include <set>

#include "host/files.h"

namespace vantu {

namespace {

// The bank files that a job on its way works on, in builds with assertions:
// each is added when its job is handed over and taken off once the program
// has met the job's end, all on the program's thread (which hands every job
// over and settles it), and a file added twice breaks the rule of bank_lanes.h.
#ifndef NDEBUG
std::set<std::string>& paths_on_their_way()
{
    static std::set<std::string> paths;
    return paths;
}
#endif

void on_its_way([[maybe_unused]] const std::string& path)
{
#ifndef NDEBUG
    [[maybe_unused]] const bool first = paths_on_their_way().insert(path).second;
    assert(first && "two jobs on one bank file on their way at once");
#endif
}

void off_its_way([[maybe_unused]] const std::string& path)
{
#ifndef NDEBUG
    paths_on_their_way().erase(path);
#endif
}

} // namespace

BankWrites::BankWrites() : m_buffers(new uint8_t[SETS * BATCH * BANK_BUFFER_BYTES]) {}

BankWrites::~BankWrites()
{
    for (host::FileLane& lane : m_lanes)
        lane.wait_all();
    for (const Batch& batch : m_batch) {
        if (batch.lane != nullptr)
            for (const Write& w : batch.writes)
                off_its_way(w.path);
    }
}

uint8_t* BankWrites::buffer()
{
    const std::size_t slot = m_current * BATCH + m_batch[m_current].writes.size();
    return m_buffers.get() + slot * BANK_BUFFER_BYTES;
}

void BankWrites::write(const BankFile* record)
{
    const BankFault faults = bank_write_faults();
    if (faults != BankFault::None) {
        finish();
        bank_fail(faults, record->bank_number);
    }
    Batch& batch = m_batch[m_current];
    batch.writes.push_back(Write{bank_file_name(*record->directory, record->bank_number), buffer(),
                                 record->byte_count, record->bank_number});
    if (batch.writes.size() == BATCH)
        hand_over();
}

void BankWrites::hand_over()
{
    Batch& batch = m_batch[m_current];
    if (batch.writes.empty())
        return;
    for (const Write& w : batch.writes)
        on_its_way(w.path);
    batch.lane = &m_lanes[m_handed++ % LANES];
    batch.ticket = batch.lane->submit([&batch] {
        for (Write& w : batch.writes)
            w.fault = bank_write_file(w.path, w.data, w.bytes);
    });
    m_current = (m_current + 1) % SETS;
    settle(m_batch[m_current]);
}

void BankWrites::settle(Batch& batch)
{
    if (batch.lane)
        batch.lane->wait(batch.ticket);
    for (const Write& w : batch.writes) {
        off_its_way(w.path);
        if (w.fault != BankFault::None)
            bank_fail(w.fault, w.number);
    }
    batch.writes.clear();
    batch.lane = nullptr;
    batch.ticket = 0;
}

void BankWrites::finish()
{
    // The oldest batch first: its failures come first.
    hand_over();
    for (unsigned k = 1; k < SETS; ++k)
        settle(m_batch[(m_current + k) % SETS]);
}

BankReads::~BankReads()
{
    m_lane.wait_all();
    // Only read: nothing is lost when a close fails.
    for (const Open& o : m_requests) {
        if (o.taken)
            continue;
        if (o.ticket != 0)
            off_its_way(o.path);
        if (o.handle != host::no_file)
            (void)host::file_close_unfaulted(o.handle);
    }
    for (const auto& d : m_deleting)
        for (const std::string& path : d->paths)
            off_its_way(path);
    for (const host::FileHandle h : m_to_close)
        (void)host::file_close_unfaulted(h);
}

std::size_t BankReads::ask(const BankFile* record)
{
    m_requests.push_back(Open{bank_file_name(*record->directory, record->bank_number), record->byte_count,
                              record->bank_number});
    m_asked.push_back(&m_requests.back());
    return m_first + m_requests.size() - 1;
}

void BankReads::hand_over()
{
    if (!m_asked.empty()) {
        for (const Open* o : m_asked)
            on_its_way(o->path);
        const host::FileLane::Ticket ticket = m_lane.submit([opens = m_asked] {
            for (Open* o : opens) {
                if (host::file_open_unfaulted(o->path, host::Access::Read, o->handle, host::Follow::NoLinks) !=
                    host::dos_ok)
                    o->handle = host::no_file;
            }
        });
        for (Open* o : m_asked)
            o->ticket = ticket;
        m_asked.clear();
    }
    if (!m_to_delete.empty() || !m_to_close.empty()) {
        auto deletes = std::make_unique<Deletes>();
        deletes->paths.swap(m_to_delete);
        deletes->handles.swap(m_to_close);
        deletes->codes.resize(deletes->paths.size());
        for (const std::string& path : deletes->paths)
            on_its_way(path);
        deletes->ticket = m_lane.submit([d = deletes.get()] {
            // Only read: nothing is lost when a close fails.
            for (const host::FileHandle h : d->handles)
                (void)host::file_close_unfaulted(h);
            for (std::size_t k = 0; k < d->paths.size(); ++k)
                d->codes[k] = host::file_delete_unfaulted(d->paths[k]);
        });
        m_deleting.push_back(std::move(deletes));
    }
    settle_deletes(false);
}

void BankReads::take(std::size_t request, uint8_t* buffer)
{
    Open& o = m_requests[request - m_first];
    if (o.ticket == 0)
        hand_over();
    m_lane.wait(o.ticket);
    off_its_way(o.path);
    o.taken = true;
    // A read back, step by step: the faults its operations are made to have,
    // the open the lane made, the read.
    bool delete_fails = false;
    const BankFault faults = bank_read_faults(delete_fails);
    if (faults == BankFault::Open || o.handle == host::no_file)
        bank_fail(BankFault::Open, o.number);
    std::size_t done = 0;
    const int read = host::file_read_unfaulted(o.handle, buffer, o.bytes, done);
    // Closed on the lane with the next hand-over, before the deletes.
    m_to_close.push_back(o.handle);
    o.handle = host::no_file;
    if (faults != BankFault::None || read != host::dos_ok || done != o.bytes)
        bank_fail(BankFault::Transfer, o.number);
    if (!delete_fails && bank_of_run(o.path))
        m_to_delete.push_back(o.path);
    while (!m_requests.empty() && m_requests.front().taken) {
        m_requests.pop_front();
        ++m_first;
    }
}

void BankReads::finish()
{
    hand_over();
    settle_deletes(true);
}

void BankReads::settle_deletes(bool all)
{
    while (!m_deleting.empty()) {
        const Deletes& d = *m_deleting.front();
        if (all)
            m_lane.wait(d.ticket);
        else if (!m_lane.done(d.ticket))
            return;
        for (std::size_t k = 0; k < d.paths.size(); ++k) {
            off_its_way(d.paths[k]);
            bank_deleted(d.paths[k], d.codes[k]);
        }
        m_deleting.pop_front();
    }
}

} // namespace vantu
