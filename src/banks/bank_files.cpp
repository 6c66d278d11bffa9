// Bank files: the numbered temporary files that hold the image between the
// scan passes and the writer.
//
// The storage plan creates every bank empty, the scan passes fill each once,
// the writer reads each back and deletes it. The bank layer keeps the list of
// the files this run created and has not deleted yet; one cleanup of the Files
// stage deletes them on every way out (errors, ESC, signals), and never a file
// that this run did not create.
#include "src/banks/bank_files.h"

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "host/charset.h"
#include "host/console.h"
#include "host/exit.h"
#include "host/files.h"
#include "host/files_behind.h"
#include "src/driver/message.h"

namespace vantu {

namespace {

// Paths of the bank files this run created and has not deleted yet.
std::set<std::string>& run_banks()
{
    static std::set<std::string> banks;
    return banks;
}

// Puts a created bank on the run's list; the first one registers the cleanup.
void remember_bank(const std::string& path)
{
    static bool cleanup_registered = false;
    if (!cleanup_registered) {
        host::add_cleanup(host::CleanupStage::Files, [] { bank_delete_all_of_run(); });
        cleanup_registered = true;
    }
    run_banks().insert(path);
}

// A bank write on its way to its file (bank_write_behind), and its bank.
struct PendingWrite {
    host::FileTicket write;
    uint16_t number = 0; // the bank's number
    uint16_t bytes = 0;  // its byte count
};
// The bank writes on their way, oldest first.
std::deque<PendingWrite>& pending_writes()
{
    static std::deque<PendingWrite> writes;
    return writes;
}

[[noreturn]] void fail_open(uint16_t number);
[[noreturn]] void fail_transfer(uint16_t number);

// Takes the outcome of the oldest bank write on its way; one whose file could
// not be opened, or that fell short, ends the program with its bank's number.
void take_oldest_write()
{
    PendingWrite& p = pending_writes().front();
    const uint16_t number = p.number, bytes = p.bytes;
    const host::FileOutcome o = host::file_behind_take(p.write);
    pending_writes().pop_front();
    if (o.open != host::dos_ok)
        fail_open(number);
    if (o.transfer != host::dos_ok || o.done != bytes || o.close != host::dos_ok)
        fail_transfer(number);
}

// Deletes on their way, by path: the file stays on the run's list until its
// delete is known to have worked.
std::map<std::string, host::FileTicket>& pending_deletes()
{
    static std::map<std::string, host::FileTicket> deletes;
    return deletes;
}

// Deletes handed over and not yet taken, beyond which the oldest are taken.
constexpr std::size_t DELETES_ON_THEIR_WAY = 16;

// The outcome of a delete: a file deleted (or already gone) leaves the list;
// one that cannot be deleted stays on it, so the exit cleanup tries it once more.
// True when the file has left the list.
bool settle_delete(const std::string& path, int code)
{
    if (code != host::dos_ok && code != host::dos_file_not_found)
        return false;
    run_banks().erase(path);
    return true;
}

// Takes the outcome of every delete on its way.
void take_deletes()
{
    auto& deletes = pending_deletes();
    for (auto& [path, d] : deletes)
        settle_delete(path, host::file_behind_take(d).open);
    deletes.clear();
}

// Deletes one of this run's banks and takes it off the list; a file that
// another run left, or one already deleted, is not touched. A file that cannot
// be deleted stays on the list, so the exit cleanup tries it once more; false
// then.
bool delete_run_bank(const std::string& path)
{
    auto& banks = run_banks();
    if (banks.find(path) == banks.end())
        return true;
    auto& deletes = pending_deletes();
    if (auto it = deletes.find(path); it != deletes.end()) {
        bool gone = settle_delete(path, host::file_behind_take(it->second).open);
        deletes.erase(it);
        if (gone)
            return true;
    }
    return settle_delete(path, host::file_delete(path));
}

// The same, with the delete handed to the file layer's deleting lane: its
// outcome is taken later (bank_deletes_finish, the exit cleanup, or once enough
// deletes are on their way), with the same effect on the list.
void delete_run_bank_behind(const std::string& path)
{
    if (run_banks().find(path) == run_banks().end())
        return;
    auto& deletes = pending_deletes();
    if (deletes.size() >= DELETES_ON_THEIR_WAY)
        take_deletes();
    if (auto it = deletes.find(path); it != deletes.end()) {
        settle_delete(path, host::file_behind_take(it->second).open);
        deletes.erase(it);
    }
    deletes[path] = host::file_delete_behind(path);
}

// The UTF-8 text of a format that holds one "%4x" (or "%x"), with the number.
std::string with_number(const char* utf8_format, unsigned number)
{
    char text[256];
    std::snprintf(text, sizeof text, utf8_format, number);
    return text;
}

// "バンクファイル No. %4x がオープンできません." as a formatted print, then exit 255.
[[noreturn]] void fail_open(uint16_t number)
{
    host::console_write(host::tx(with_number("バンクファイル No. %4x がオープンできません.", number)));
    host::exit_program(255);
}

// The program message for a bank that was not written or read in full, then
// exit 255 (the cleanups remove this run's banks and an incomplete output file).
[[noreturn]] void fail_transfer(uint16_t number)
{
    msg_print(host::tx(with_number("バンクファイル No. %4x の読み書きに失敗しました.", number)));
    host::exit_program(255);
}

} // namespace

std::string bank_file_name(const std::string& directory, uint16_t number)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = directory;
    name += digits[(number >> 8) & 0x0F];
    name += digits[(number >> 4) & 0x0F];
    name += digits[number & 0x0F];
    name += ").TMP";
    return name;
}

bool is_bank_file_name(std::string_view name)
{
    static constexpr std::string_view digits = "0123456789ABCDEF";
    if (name.size() != 12 || !name.starts_with("~VNT") || !name.ends_with(").TMP"))
        return false;
    for (char c : name.substr(4, 3)) {
        if (digits.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

int16_t bank_create(uint16_t number, const std::string* directory, uint32_t count, BankFile* record)
{
    std::string name = bank_file_name(*directory, number);
    if (host::file_make_new(name, host::Privacy::Private) != host::dos_ok) {
        host::console_write(host::tx(with_number("MMハンドル No. %4x が確保できません.\n\r", number)));
        host::console_write(host::tx("テンポラリファイルのパス名を確認して下さい."));
        host::exit_program(255);
    }
    remember_bank(name);
    record->bank_number = number;
    record->byte_count = static_cast<uint16_t>(count);
    record->directory = directory;
    return 0;
}

int16_t bank_write_behind(const BankFile* record, const uint8_t* buffer)
{
    auto& writes = pending_writes();
    // The outcomes already there are taken; the oldest is waited for when its
    // buffer may be needed again.
    while (!writes.empty() && (writes.size() >= BANK_WRITES_ON_THEIR_WAY || host::file_behind_done(writes.front().write)))
        take_oldest_write();
    // A thread is woken once a few writes wait for it.
    const bool wake = writes.size() + 1 >= 4;
    const std::string name = bank_file_name(*record->directory, record->bank_number);
    writes.push_back(PendingWrite{host::file_open_write_behind(name, buffer, record->byte_count, wake),
                                  record->bank_number, record->byte_count});
    // A step that the fault injection failed is known now: said at once.
    if (writes.back().write.refused)
        bank_writes_finish();
    return 0;
}

int16_t bank_writes_finish()
{
    while (!pending_writes().empty())
        take_oldest_write();
    return 0;
}

void bank_writes_wait()
{
    for (const PendingWrite& p : pending_writes())
        host::file_behind_wait(p.write);
}

int16_t bank_read_back_behind(const BankFile* record, uint8_t* buffer)
{
    const std::string name = bank_file_name(*record->directory, record->bank_number);
    host::FileHandle h = host::no_file;
    if (host::file_open(name, host::Access::Read, h, host::Follow::NoLinks) != host::dos_ok)
        fail_open(record->bank_number);
    std::size_t done = 0;
    const int read = host::file_read(h, buffer, record->byte_count, done);
    // Opened for reading only: nothing is lost when the close fails.
    (void)host::file_close(h);
    delete_run_bank_behind(name);
    if (read != host::dos_ok || done != record->byte_count)
        fail_transfer(record->bank_number);
    return 0;
}

void bank_deletes_finish() { take_deletes(); }

int16_t bank_delete(const BankFile* record)
{
    delete_run_bank(bank_file_name(*record->directory, record->bank_number));
    return 0;
}

void bank_delete_all_of_run()
{
    // Whatever is on its way ends first; its outcome does not matter here.
    for (PendingWrite& p : pending_writes())
        host::file_behind_take(p.write);
    pending_writes().clear();
    take_deletes();
    // Copied first: deleting takes the paths off the list.
    std::vector<std::string> banks(run_banks().begin(), run_banks().end());
    const std::string* first_left = nullptr;
    unsigned left = 0;
    for (const auto& path : banks) {
        if (!delete_run_bank(path)) {
            if (first_left == nullptr)
                first_left = &path;
            ++left;
        }
    }
    // Said in one line, naming the first: the next run on the directory
    // removes them.
    if (left == 1)
        msg_print(host::tx("バンクファイル ") + host::user_text(*first_left) + host::tx(" が削除できません."));
    else if (left > 1)
        msg_print(host::tx("バンクファイル ") + host::user_text(*first_left) + host::tx(with_number(" ほか %u 個が削除できません.", left - 1)));
}

} // namespace vantu
