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
#include <set>
#include <vector>

#include "host/charset.h"
#include "host/console.h"
#include "host/exit.h"
#include "host/files.h"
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

// Deletes one of this run's banks and takes it off the list; a file that
// another run left, or one already deleted, is not touched. A file that cannot
// be deleted stays on the list, so the exit cleanup tries it once more; false
// then.
bool delete_run_bank(const std::string& path)
{
    auto& banks = run_banks();
    if (banks.find(path) == banks.end())
        return true;
    const int code = host::file_delete(path);
    if (code != host::dos_ok && code != host::dos_file_not_found)
        return false;
    banks.erase(path);
    return true;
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

BankFault bank_write_file(const std::string& path, const uint8_t* data, std::size_t n)
{
    host::FileHandle h = host::no_file;
    if (host::file_open_unfaulted(path, host::Access::Write, h, host::Follow::NoLinks) != host::dos_ok)
        return BankFault::Open;
    std::size_t done = 0;
    const int written = host::file_write_unfaulted(h, data, n, done);
    const int closed = host::file_close_unfaulted(h);
    return written == host::dos_ok && done == n && closed == host::dos_ok ? BankFault::None : BankFault::Transfer;
}

BankFault bank_write_faults()
{
    if (host::file_fault_now())
        return BankFault::Open;
    const bool write_fails = host::file_fault_now();
    const bool close_fails = host::file_fault_now(); // the file is closed all the same
    return write_fails || close_fails ? BankFault::Transfer : BankFault::None;
}

BankFault bank_read_faults(bool& delete_fails)
{
    delete_fails = false;
    if (host::file_fault_now())
        return BankFault::Open;
    const bool read_fails = host::file_fault_now();
    (void)host::file_fault_now(); // the close: nothing is lost when it fails
    delete_fails = host::file_fault_now();
    return read_fails ? BankFault::Transfer : BankFault::None;
}

void bank_fail(BankFault fault, uint16_t number)
{
    if (fault == BankFault::Open)
        fail_open(number);
    fail_transfer(number);
}

bool bank_of_run(const std::string& path) { return run_banks().count(path) != 0; }

void bank_deleted(const std::string& path, int code)
{
    if (code == host::dos_ok || code == host::dos_file_not_found)
        run_banks().erase(path);
}

int16_t bank_delete(const BankFile* record)
{
    delete_run_bank(bank_file_name(*record->directory, record->bank_number));
    return 0;
}

void bank_delete_all_of_run()
{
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
