// Temporary directories: TMP, TEMP or the state directory, each checked and
// locked for the run before the saved settings, the preview or a bank is
// touched there.
#include "src/driver/temp_dirs.h"

#include "host/charset.h"
#include "host/console.h"
#include "host/env.h"
#include "host/exit.h"
#include "host/files.h"
#include "host/path_fault.h"
#include "host/reason.h"
#include "host/temp_dir.h"
#include "src/banks/bank_files.h"
#include "src/driver/message.h"

namespace vantu {

namespace {

using host::tx;

// The variable's value; an empty one counts as unset.
std::optional<std::string> non_empty_env(const char* name)
{
    auto v = host::env(name);
    if (v && v->empty())
        return std::nullopt;
    return v;
}

// The refusal, with the reason line: why the system will not have the path.
[[noreturn]] void refuse_temp_path(const std::string& path)
{
    msg_bad_temp_path(path);
    if (path.empty() || path[0] != '/')
        host::reason_line(path + ": a temporary directory is an absolute path");
    else if (std::string why = host::path_fault(path, path.back() == '/'); !why.empty())
        host::reason_line(why);
    host::exit_program(255);
}

// A file of another user's at one of the names the run needs in a temporary
// directory (the lock, a bank): refused at once, the file left alone.
[[noreturn]] void refuse_other_users_file(const std::string& path)
{
    msg_bad_temp_path(path);
    host::tell_other_owner(path);
    host::exit_program(255);
}

} // namespace

void resolve_temp_dirs(OutputSpec& out)
{
    // Entries are resolved one by one, so all the blank ones end up naming the same directory.
    for (auto& dir : out.temp_dir) {
        if (!dir.empty())
            continue;
        if (auto tmp = non_empty_env("TMP")) {
            dir = *tmp;
        } else if (auto temp = non_empty_env("TEMP")) {
            dir = *temp;
        } else {
            host::StateDirectory state = host::state_directory();
            if (!state.usable)
                refuse_temp_path(state.path);
            dir = state.path;
        }
    }
    // This second pass also covers entries given by an option: "/tmp" becomes "/tmp/", and "/tmp/"
    // stays as it is.
    for (auto& dir : out.temp_dir) {
        if (!dir.empty() && dir.back() != '/')
            dir += '/';
        // Measured after the slash is added, so that byte counts towards the limit.
        if (dir.size() > host::max_path_bytes) {
            msg_print(tx("パス名またはオプションが長すぎます."));
            host::exit_program(255);
        }
    }
}

void claim_temp_dir(const std::string& dir)
{
    if (dir.empty() || dir[0] != '/' || !host::directory_usable(dir))
        refuse_temp_path(dir);
    const host::LockResult lock = host::lock_directory(dir);
    if (lock != host::LockResult::AlreadyOurs && host::writable_by_others(dir))
        host::reason_line(dir + ": other users can write to this temporary directory; a private one is safer");
    switch (lock) {
    case host::LockResult::AlreadyOurs: return;
    case host::LockResult::Busy:
        msg_print(tx("テンポラリディレクトリ ") + host::user_text(dir) + tx(" は他の Vantu が使用中です."));
        host::exit_program(255);
    case host::LockResult::Unusable: refuse_temp_path(dir + host::lock_file_name);
    case host::LockResult::OtherUsers: refuse_other_users_file(dir + host::lock_file_name);
    case host::LockResult::Taken: break;
    }
    const std::string theirs = host::other_users_file(dir, is_bank_file_name);
    if (!theirs.empty())
        refuse_other_users_file(dir + theirs);
    unsigned removed = host::remove_leftovers(
        dir, [](std::string_view name) { return is_bank_file_name(name) || name == host::spool_file_name; });
    if (removed > 0)
        msg_print(tx("テンポラリディレクトリ ") + host::user_text(dir) + tx(" に残っていたバンクファイル ") + std::to_string(removed) +
                  tx(" 個を削除しました."));
}

} // namespace vantu
