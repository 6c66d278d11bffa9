#include "host/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/env.h"
#include "host/exit.h"
#include "host/reason.h"

namespace vantu::host {

namespace {

// One temporary directory this run has locked.
struct HeldLock {
    dev_t dev;   // device of the directory
    ino_t ino;   // inode of the directory
    int dir_fd;  // the directory, open for the *at() calls
    int lock_fd; // the lock file, holding the flock
    pid_t owner; // the process that took it (a forked child does not hold it)
};

std::vector<HeldLock>& held_locks()
{
    static std::vector<HeldLock> held;
    return held;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The lock file of each held directory is removed while the lock is still
// held, so a run that opens the name later gets a fresh file; then the lock
// goes with the descriptor.
void release_all_locks()
{
    for (const HeldLock& h : held_locks()) {
        if (h.owner != ::getpid())
            continue;
        struct stat mine {}, there {};
        if (::fstat(h.lock_fd, &mine) == 0 && ::fstatat(h.dir_fd, lock_file_name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(mine, there))
            ::unlinkat(h.dir_fd, lock_file_name, 0);
        ::close(h.lock_fd);
        ::close(h.dir_fd);
    }
    held_locks().clear();
}

// The held lock of the directory, or nullptr.
const HeldLock* held_lock_of(const struct stat& dir)
{
    for (const HeldLock& h : held_locks()) {
        if (h.owner == ::getpid() && h.dev == dir.st_dev && h.ino == dir.st_ino)
            return &h;
    }
    return nullptr;
}

// Opens and locks the lock file in the open directory. Another run that ends
// removes its lock file while holding the lock; a file opened just before
// that removal is locked after it, so the name is checked to still be the
// locked file, and the open is tried again when it is not.
LockResult lock_in(int dir_fd, int& lock_fd)
{
    const uid_t me = ::geteuid();
    for (int attempt = 0; attempt < 16; ++attempt) {
        struct stat before {};
        // Nothing but a regular file is even opened (a device could act on
        // open), and another user's file not at all.
        if (::fstatat(dir_fd, lock_file_name, &before, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(before.st_mode))
                return LockResult::Unusable;
            if (before.st_uid != me)
                return LockResult::OtherUsers;
        }
        int fd = ::openat(dir_fd, lock_file_name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return LockResult::Unusable;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) {
            ::close(fd);
            return st.st_uid != me ? LockResult::OtherUsers : LockResult::Unusable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            ::close(fd);
            return e == EWOULDBLOCK ? LockResult::Busy : LockResult::Unusable;
        }
        struct stat now {};
        if (::fstatat(dir_fd, lock_file_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, st)) {
            lock_fd = fd;
            return LockResult::Taken;
        }
        ::close(fd);
    }
    return LockResult::Busy;
}

} // namespace

std::string state_home()
{
    std::string base;
    if (auto x = env("XDG_STATE_HOME"); x && !x->empty() && (*x)[0] == '/') {
        base = *x;
    } else {
        std::string home;
        if (auto h = env("HOME"); h && !h->empty()) {
            home = *h;
        } else if (const struct passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
            home = pw->pw_dir;
        }
        if (home.empty() || home[0] != '/')
            return {};
        while (!home.empty() && home.back() == '/')
            home.pop_back();
        base = home + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

StateDirectory state_directory()
{
    std::string base = state_home();
    if (base.empty())
        return {"", false};
    // Parents as the user's umask gives them; the directory itself private.
    for (std::size_t i = 1; i < base.size(); ++i) {
        if (base[i] == '/')
            ::mkdir(base.substr(0, i).c_str(), 0777);
    }
    ::mkdir(base.c_str(), 0777);
    std::string dir = base == "/" ? "/vantu" : base + "/vantu";
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    bool own = ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
               (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return {dir + "/", own};
}

bool directory_usable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

LockResult lock_directory(const std::string& dir)
{
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return LockResult::Unusable;
    struct stat st {};
    if (::fstat(dir_fd, &st) != 0) {
        ::close(dir_fd);
        return LockResult::Unusable;
    }
    if (held_lock_of(st) != nullptr) {
        ::close(dir_fd);
        return LockResult::AlreadyOurs;
    }
    int lock_fd = -1;
    LockResult r = lock_in(dir_fd, lock_fd);
    if (r != LockResult::Taken) {
        ::close(dir_fd);
        return r;
    }
    static bool cleanup_registered = false;
    if (!cleanup_registered) {
        add_cleanup(CleanupStage::TempLocks, [] { release_all_locks(); });
        cleanup_registered = true;
    }
    held_locks().push_back({st.st_dev, st.st_ino, dir_fd, lock_fd, ::getpid()});
    return LockResult::Taken;
}

namespace {

// The held lock of the directory at the path, or nullptr.
const HeldLock* held_lock_at(const std::string& dir)
{
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 ? held_lock_of(st) : nullptr;
}

// The names in the held directory that `wanted` accepts.
std::vector<std::string> names_in(const HeldLock& held, const std::function<bool(std::string_view)>& wanted)
{
    std::vector<std::string> names;
    int list_fd = ::openat(held.dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list_fd < 0)
        return names;
    DIR* d = ::fdopendir(list_fd);
    if (d == nullptr) {
        ::close(list_fd);
        return names;
    }
    while (const struct dirent* e = ::readdir(d)) {
        if (wanted(e->d_name))
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

// The name of the user with that id, or "uid N".
std::string user_name(uid_t uid)
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name != nullptr)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

} // namespace

std::string other_owner(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::geteuid())
        return {};
    return user_name(st.st_uid);
}

bool tell_other_owner(const std::string& path)
{
    const std::string owner = other_owner(path);
    if (owner.empty())
        return false;
    reason_line(path + " belongs to " + owner + ", another user: left alone");
    return true;
}

bool writable_by_others(const std::string& dir)
{
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string other_users_file(const std::string& dir, const std::function<bool(std::string_view)>& ours)
{
    const HeldLock* held = held_lock_at(dir);
    if (held == nullptr)
        return {};
    const uid_t me = ::geteuid();
    for (const std::string& name : names_in(*held, ours)) {
        struct stat f {};
        if (::fstatat(held->dir_fd, name.c_str(), &f, AT_SYMLINK_NOFOLLOW) == 0 && f.st_uid != me)
            return name;
    }
    return {};
}

unsigned remove_leftovers(const std::string& dir, const std::function<bool(std::string_view)>& leftover)
{
    const HeldLock* held = held_lock_at(dir);
    if (held == nullptr)
        return 0;
    // The names first, removed after the listing, so removing never disturbs it.
    const std::vector<std::string> names = names_in(*held, leftover);
    const uid_t me = ::geteuid();
    unsigned removed = 0;
    for (const std::string& name : names) {
        struct stat f {};
        if (::fstatat(held->dir_fd, name.c_str(), &f, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(f.st_mode) ||
            f.st_uid != me)
            continue;
        if (::unlinkat(held->dir_fd, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

namespace {
std::string g_spool_directory; // the run's first temporary directory, once held
} // namespace

void set_spool_directory(const std::string& dir) { g_spool_directory = dir; }

const std::string& spool_directory() { return g_spool_directory; }

} // namespace vantu::host
