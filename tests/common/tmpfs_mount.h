// A tmpfs mounted for a test's lifetime, where the test may mount one (root or
// CAP_SYS_ADMIN): a small drive that fills up, a read-only drive.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace vantu::testing {

// A tmpfs mounted for the test's lifetime; ok() is false where mounting is
// not allowed (no root or no CAP_SYS_ADMIN).
class TmpfsMount {
public:
    TmpfsMount(const std::string& dir, unsigned long flags, const std::string& options) : m_dir(dir)
    {
        std::filesystem::create_directories(dir);
        m_ok = mount("tmpfs", dir.c_str(), "tmpfs", flags, options.c_str()) == 0;
        m_error = m_ok ? "" : std::strerror(errno);
    }
    ~TmpfsMount()
    {
        if (m_ok)
            umount2(m_dir.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool ok() const { return m_ok; }
    // Makes the mounted file system read-only from now on; false when it cannot.
    bool remount_read_only()
    {
        return m_ok && mount("tmpfs", m_dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    const std::string& error() const { return m_error; }

private:
    std::string m_dir;   // the mount point
    bool m_ok = false;   // mounted
    std::string m_error; // why not
};

#define SKIP_UNLESS_MOUNTED(m)                                                                                         \
    if (!(m).ok())                                                                                                     \
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << (m).error()                                                  \
                 << "); the file faults from then on stand for a full or read-only disk"

} // namespace vantu::testing
