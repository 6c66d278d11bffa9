// Temporary files: unnamed until whole where the file system allows it,
// locked while they have a name, and those of dead runs swept.
#include "host/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

namespace vantu::host {

namespace {

constexpr std::string_view temporary_prefix = ".vantu-";
constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t random_letters = 8;
static_assert(temporary_prefix.size() + random_letters + temporary_suffix.size() == temporary_name_bytes);

// Eight letters or digits from the kernel's random source (the clock and the
// process id mixed with a counter where that source is not to be had).
std::string random_word()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[random_letters] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned long counter = 0;
        unsigned long long v = static_cast<unsigned long long>(std::time(nullptr)) * 1000003u ^
                               static_cast<unsigned long long>(::getpid()) << 20 ^ ++counter * 0x9E3779B97F4A7C15ull;
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v >> 8 | v << 56;
        }
    }
    std::string word;
    for (unsigned char b : bytes)
        word += letters[b % (sizeof letters - 1)];
    return word;
}

// The directory part of a path, with its final "/" ("" for a bare name).
std::string directory_of(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string temporary_name_in(const std::string& dir)
{
    return dir + std::string(temporary_prefix) + random_word() + std::string(temporary_suffix);
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True while the name is the open file itself.
bool name_is(const std::string& name, int fd)
{
    struct stat there {}, mine {};
    return ::lstat(name.c_str(), &there) == 0 && ::fstat(fd, &mine) == 0 && same_inode(there, mine);
}

// The path of an open descriptor under /proc, through which an unnamed file
// can be given a name.
std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the directory, or -1 with errno set; EOPNOTSUPP when it
// cannot be made or could not be named later (no /proc to name it through).
int create_unnamed(const std::string& dir, mode_t mode)
{
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        // EISDIR: a kernel without O_TMPFILE takes it for O_DIRECTORY.
        if (errno == EISDIR || errno == EINVAL || errno == ENOSYS)
            errno = EOPNOTSUPP;
        return -1;
    }
    if (::access(proc_path(fd).c_str(), F_OK) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

// A new file under a temporary name in the directory, locked; -1 with errno
// set. A sweeping run may take a file between its creation and its lock for a
// dead run's: the name is then used only when it is still the file locked
// here, else another name is tried.
int create_named(const std::string& dir, mode_t mode, std::string& temp_path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name_in(dir);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno != EEXIST)
                return -1;
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && name_is(name, fd)) {
            temp_path = std::move(name);
            return fd;
        }
        if (name_is(name, fd))
            ::unlink(name.c_str());
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Directories already swept by this process, as they were named.
std::set<std::string>& swept_directories()
{
    static std::set<std::string> swept;
    return swept;
}
std::mutex g_sweep_lock; // guards swept_directories()

// Removes the named file of the open directory when it is a regular file of
// this user whose lock nobody holds; true when it was removed.
bool remove_if_dead(int dir_fd, const std::string& name)
{
    struct stat before {};
    if (::fstatat(dir_fd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode) ||
        before.st_uid != ::geteuid())
        return false;
    int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened {}, now {};
    // With the lock held here, a writer that has not taken its own yet finds
    // the name gone and tries another.
    if (::fstat(fd, &opened) == 0 && same_inode(opened, before) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(now, opened))
        removed = ::unlinkat(dir_fd, name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

} // namespace

bool is_temporary_name(std::string_view name)
{
    if (name.size() != temporary_name_bytes || !name.starts_with(temporary_prefix) || !name.ends_with(temporary_suffix))
        return false;
    for (char c : name.substr(temporary_prefix.size(), random_letters)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

int file_create_temporary(const std::string& beside, Privacy privacy, std::string& temp_path, FileHandle& out,
                          Naming naming)
{
    out = no_file;
    temp_path.clear();
    if (file_fault_now())
        return dos_access_denied;
    const std::string dir = directory_of(beside);
    const mode_t mode = privacy == Privacy::Private ? 0600 : 0666;
    int fd = -1;
    if (naming == Naming::UnnamedWherePossible) {
        fd = create_unnamed(dir, mode);
        if (fd < 0 && errno != EOPNOTSUPP)
            return dos_create_error(errno);
    }
    if (fd < 0)
        fd = create_named(dir, mode, temp_path);
    if (fd < 0)
        return dos_create_error(errno);
    out = fd;
    return dos_ok;
}

int file_name_temporary(FileHandle h, const std::string& beside, std::string& temp_path)
{
    const std::string dir = directory_of(beside);
    const std::string from = proc_path(h);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name_in(dir);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_path = std::move(name);
            return dos_ok;
        }
        if (errno != EEXIST)
            return dos_access_denied;
    }
    return dos_access_denied;
}

FileHandle file_lock_keeper(FileHandle h)
{
    // A duplicate shares the open file, and with it the lock.
    int fd = ::fcntl(h, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? no_file : fd;
}

unsigned remove_dead_temporaries(const std::string& beside)
{
    const std::string dir = directory_of(beside);
    int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(g_sweep_lock);
        if (!swept_directories().insert(dir).second) {
            ::close(dir_fd);
            return 0;
        }
    }
    std::vector<std::string> names;
    if (int list_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0); list_fd >= 0) {
        if (DIR* d = ::fdopendir(list_fd)) {
            while (const struct dirent* e = ::readdir(d)) {
                if (is_temporary_name(e->d_name))
                    names.emplace_back(e->d_name);
            }
            ::closedir(d);
        } else {
            ::close(list_fd);
        }
    }
    unsigned removed = 0;
    for (const std::string& name : names)
        removed += remove_if_dead(dir_fd, name) ? 1 : 0;
    ::close(dir_fd);
    return removed;
}

} // namespace vantu::host
