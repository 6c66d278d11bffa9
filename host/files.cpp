#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/env.h"
#include "host/exit.h"

namespace vantu::host {

namespace {

unsigned long g_op_count = 0;     // file operations since the fault was set
unsigned long g_fault_at = 0;     // operation number that fails; 0 none
FaultRepeat g_fault_repeat = FaultRepeat::Once;

} // namespace

bool file_fault_now()
{
    check_interrupt();
    if (g_fault_at == 0)
        return false;
    ++g_op_count;
    if (g_op_count == g_fault_at)
        return true;
    return g_fault_repeat == FaultRepeat::FromThenOn && g_op_count > g_fault_at;
}

namespace {

bool fault_now() { return file_fault_now(); }

} // namespace

int dos_create_error(int e)
{
    switch (e) {
    case EEXIST: return dos_file_exists;
    case ENOENT:
    case ENOTDIR: return dos_path_not_found;
    case EMFILE:
    case ENFILE: return dos_no_handle;
    default: return dos_access_denied;
    }
}

namespace {

int open_error(int e)
{
    switch (e) {
    case ENOENT: return dos_file_not_found;
    case ENOTDIR: return dos_path_not_found;
    case EMFILE:
    case ENFILE: return dos_no_handle;
    default: return dos_access_denied;
    }
}

int open_flags(Follow follow)
{
    switch (follow) {
    case Follow::Links: return O_CLOEXEC;
    case Follow::NoLinks: return O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    case Follow::ToRegular: return O_CLOEXEC | O_NONBLOCK;
    }
    return O_CLOEXEC;
}

// For Follow::NoLinks and Follow::ToRegular: keeps the descriptor only when it
// is a regular file. Returns the descriptor, or -1 (closed) when it is
// anything else.
int regular_only(int fd, Follow follow)
{
    if (fd < 0 || follow == Follow::Links)
        return fd;
    struct stat st {};
    // Files in shared temporary directories are this user's own, or not used.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (follow == Follow::NoLinks && st.st_uid != ::geteuid())) {
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK stays set: on a regular file it changes nothing, so no
    // system call is spent on clearing it.
    return fd;
}

// The path itself when it exists, else its nearest existing ancestor ("/" at the last).
std::string nearest_existing(const std::string& path)
{
    std::string p = path.empty() ? std::string(".") : path;
    struct stat st {};
    while (stat(p.c_str(), &st) != 0) {
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        auto slash = p.rfind('/');
        if (slash == std::string::npos)
            return ".";
        p = slash == 0 ? std::string("/") : p.substr(0, slash);
        if (p == "/")
            break;
    }
    return p;
}

} // namespace

int file_create_new(const std::string& path, FileHandle& out, Privacy privacy)
{
    out = no_file;
    if (fault_now())
        return dos_access_denied;
    // O_EXCL with O_CREAT never follows a link at the path: anything there counts as existing.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privacy == Privacy::Private ? 0600 : 0666);
    if (fd < 0)
        return dos_create_error(errno);
    out = fd;
    return dos_ok;
}

int file_make_new(const std::string& path, Privacy privacy)
{
    if (fault_now())
        return dos_access_denied;
    const mode_t mode = privacy == Privacy::Private ? 0600 : 0666;
    // mknod of a regular file creates it exclusively and never follows a link
    // at the path, as O_CREAT | O_EXCL does, without opening it.
    if (::mknod(path.c_str(), S_IFREG | mode, 0) == 0)
        return dos_ok;
    if (errno != EPERM && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return dos_create_error(errno);
    // A file system that makes no files this way.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return dos_create_error(errno);
    return ::close(fd) == 0 ? dos_ok : dos_access_denied;
}

int file_open(const std::string& path, Access access, FileHandle& out, Follow follow)
{
    out = no_file;
    if (fault_now())
        return dos_access_denied;
    return file_open_unfaulted(path, access, out, follow);
}

int file_open_unfaulted(const std::string& path, Access access, FileHandle& out, Follow follow)
{
    out = no_file;
    int fd = ::open(path.c_str(), (access == Access::Read ? O_RDONLY : O_WRONLY) | open_flags(follow));
    if (fd < 0)
        return open_error(errno);
    fd = regular_only(fd, follow);
    if (fd < 0)
        return dos_access_denied;
    out = fd;
    return dos_ok;
}

// One read(2)- or write(2)-like call, made again while a signal interrupts it.
template <typename Call>
ssize_t uninterrupted(Call call)
{
    ssize_t r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

// Moves up to n bytes with repeated read(2) or write(2) calls until all are
// done, the file ends (a read gives 0) or an error other than EINTR comes.
template <typename Buffer, typename Call>
int transfer(FileHandle h, Buffer* buffer, std::size_t n, std::size_t& done, Call call)
{
    done = 0;
    while (done < n) {
        const ssize_t r = uninterrupted([&] { return call(h, buffer + done, n - done); });
        if (r < 0)
            return dos_access_denied;
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return dos_ok;
}

int file_read(FileHandle h, void* buffer, std::size_t n, std::size_t& done)
{
    done = 0;
    if (fault_now())
        return dos_access_denied;
    return file_read_unfaulted(h, buffer, n, done);
}

int file_write(FileHandle h, const void* buffer, std::size_t n, std::size_t& done)
{
    done = 0;
    if (fault_now())
        return dos_access_denied;
    return file_write_unfaulted(h, buffer, n, done);
}

int file_close(FileHandle h)
{
    bool fail = fault_now();
    int r = file_close_unfaulted(h);
    return fail ? dos_access_denied : r;
}

int file_rewind(FileHandle h)
{
    if (fault_now())
        return dos_access_denied;
    return ::lseek(h, 0, SEEK_SET) == 0 ? dos_ok : dos_access_denied;
}

int file_read_unfaulted(FileHandle h, void* buffer, std::size_t n, std::size_t& done)
{
    return transfer(h, static_cast<char*>(buffer), n, done, ::read);
}

int file_write_unfaulted(FileHandle h, const void* buffer, std::size_t n, std::size_t& done)
{
    return transfer(h, static_cast<const char*>(buffer), n, done, ::write);
}

int file_write_pieces_unfaulted(FileHandle h, const FilePiece* pieces, std::size_t count, std::size_t& done)
{
    done = 0;
    constexpr std::size_t most = 8;
    iovec v[most];
    std::size_t k = 0;
    for (; k < count && k < most; ++k)
        v[k] = iovec{const_cast<void*>(pieces[k].data), pieces[k].bytes};
    std::size_t first = 0; // the first piece not yet written in full
    while (first < k) {
        const ssize_t r = uninterrupted([&] { return ::writev(h, v + first, static_cast<int>(k - first)); });
        if (r < 0)
            return dos_access_denied;
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
        // Past the pieces written in full, into the one written in part.
        auto left = static_cast<std::size_t>(r);
        while (first < k && left >= v[first].iov_len)
            left -= v[first++].iov_len;
        if (first < k) {
            v[first].iov_base = static_cast<char*>(v[first].iov_base) + left;
            v[first].iov_len -= left;
        }
    }
    // More pieces than one call takes: the rest after them.
    if (first == k && count > k) {
        std::size_t more = 0;
        int r = file_write_pieces_unfaulted(h, pieces + k, count - k, more);
        done += more;
        return r;
    }
    return dos_ok;
}

bool file_reserve_unfaulted(FileHandle h, long long bytes)
{
    return bytes > 0 && ::fallocate(h, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
}

int file_close_unfaulted(FileHandle h) { return ::close(h) != 0 ? dos_access_denied : dos_ok; }

int file_delete(const std::string& path)
{
    if (fault_now())
        return dos_access_denied;
    return file_delete_unfaulted(path);
}

int file_delete_unfaulted(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        return errno == ENOENT ? dos_file_not_found : dos_access_denied;
    return dos_ok;
}

int file_replace(const std::string& from, const std::string& to)
{
    if (fault_now())
        return dos_access_denied;
    // Nothing there: a rename that never replaces, so that nothing put there
    // meanwhile is replaced either. A regular file there: replaced in one step.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat st {};
        if (::lstat(to.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return dos_access_denied;
            if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
                return dos_ok;
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS)
                return errno == ENOENT ? dos_file_not_found : dos_access_denied;
            // A file system without the no-replace rename: the plain one.
        } else if (!S_ISREG(st.st_mode)) {
            return dos_access_denied;
        }
        if (::rename(from.c_str(), to.c_str()) != 0)
            return errno == ENOENT ? dos_file_not_found : dos_access_denied;
        return dos_ok;
    }
    return dos_access_denied;
}

bool file_identity(FileHandle h, FileIdentity& out)
{
    struct stat st {};
    if (::fstat(h, &st) != 0)
        return false;
    out = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

bool path_identity(const std::string& path, FileIdentity& out)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    out = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

int file_delete_if_same(const std::string& path, const FileIdentity& id)
{
    if (fault_now())
        return dos_access_denied;
    FileIdentity now;
    if (!path_identity(path, now) || !(now == id))
        return dos_file_not_found;
    return file_delete_unfaulted(path);
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

PathKind path_kind(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::Regular;
    if (S_ISDIR(st.st_mode))
        return PathKind::Directory;
    return PathKind::Other;
}

long long file_size(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

uint32_t saturating_add(uint32_t a, uint32_t b)
{
    uint32_t s = a + b;
    return s < a ? 0xFFFFFFFFu : s;
}

bool disk_space(const std::string& path, uint32_t& free_bytes, uint16_t& cluster_bytes)
{
    struct statvfs sv {};
    if (::statvfs(nearest_existing(path).c_str(), &sv) != 0)
        return false;
    unsigned long long frsize = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    unsigned long long bytes = static_cast<unsigned long long>(sv.f_bavail) * frsize;
    free_bytes = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
    unsigned long long c = frsize < 512 ? 512 : frsize > 32768 ? 32768 : frsize;
    cluster_bytes = static_cast<uint16_t>(c);
    return true;
}

bool same_drive(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(nearest_existing(a).c_str(), &sa) != 0 || ::stat(nearest_existing(b).c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev;
}

std::optional<std::string> current_directory()
{
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
        return std::nullopt;
    return std::string(buf);
}

void set_file_fault(unsigned long n, FaultRepeat repeat)
{
    g_fault_at = n;
    g_fault_repeat = repeat;
    g_op_count = 0;
}

void read_file_fault_setting()
{
    auto v = env("VANTU_FILE_FAULT");
    if (!v || v->empty())
        return;
    char* end = nullptr;
    unsigned long n = std::strtoul(v->c_str(), &end, 10);
    FaultRepeat r = (end && *end == '+') ? FaultRepeat::FromThenOn : FaultRepeat::Once;
    set_file_fault(n, r);
}

} // namespace vantu::host
