// The two file-system helpers the driver needs before the storage plan exists:
// the free space and cluster size of a path's "drive", and the probe for a new file.
//
// On this host a drive is a file system. Drive numbers are handed out in the
// order file systems are first seen (1, 2, ...), so two paths have the same
// number exactly when they lie on the same file system.
#include <vector>

#include "host/exit.h"
#include "host/files.h"
#include "src/banks/storage_plan.h"

namespace vantu {

namespace {

// One path of each file system seen so far; the drive number is the index + 1.
std::vector<std::string>& known_drives()
{
    static std::vector<std::string> d;
    return d;
}

uint8_t drive_number(const std::string& path)
{
    auto& drives = known_drives();
    for (std::size_t i = 0; i < drives.size(); ++i) {
        if (host::same_drive(drives[i], path))
            return static_cast<uint8_t>(i + 1);
    }
    if (drives.size() >= 254)
        return 254;
    drives.push_back(path);
    return static_cast<uint8_t>(drives.size());
}

} // namespace

uint8_t drive_free_space(const std::string& path, uint32_t* free_bytes, uint16_t* cluster_bytes)
{
    if (path.empty() || path[0] != '/')
        return NO_DRIVE;
    uint32_t f = 0;
    uint16_t c = 512;
    if (!host::disk_space(path, f, c)) {
        // A file system that cannot be asked offers no room.
        f = 0;
        c = 512;
    }
    *free_bytes = f;
    *cluster_bytes = c;
    return drive_number(path);
}

int file_probe(const std::string& path)
{
    host::FileHandle h = host::no_file;
    int r = host::file_create_new(path, h);
    if (r != host::dos_ok)
        return r;
    // The way out removes the empty file the user never had, also a way out
    // (a signal) between its creation and its deletion here.
    const int cleanup = host::add_cleanup(host::CleanupStage::Files, [path] { host::file_delete(path); });
    host::file_close(h); // nothing was written: a failed close loses nothing
    if (host::file_delete(path) != host::dos_ok)
        return host::dos_access_denied; // the path is not usable
    host::remove_cleanup(cleanup);
    return 0;
}

} // namespace vantu
