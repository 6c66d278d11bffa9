// The preview picture file: the four graphics planes one after the other,
// 32000 bytes each, with no header. Each plane goes in one transfer straight
// between the file and the plane's memory. The file lives in the first
// temporary directory, is never opened through a symbolic link, and is
// written under a temporary name and renamed into place when whole (mode 0600).
#include "src/driver/preview_file.h"

#include <cstddef>

#include "host/files.h"
#include "host/replacing_file.h"
#include "host/temp_dir.h"
#include "machine/seam.h"

namespace vantu {

int16_t preview_save(const std::string& path)
{
    // Written whole under a name of its own and then renamed over the old
    // picture; private, since it shows the user's document.
    host::ReplacingFile file;
    if (file.create(path, host::Privacy::Private) != host::dos_ok)
        return -1;

    bool whole = true;
    for (unsigned k = 0; k < machine::plane_count && whole; ++k)
        whole = file.write(machine::seam().plane(k), machine::plane_bytes) == host::dos_ok;

    // A picture that is not whole is not left behind: the next run would show
    // it as if it were the saved one.
    if (!whole || file.replace() != host::dos_ok) {
        file.discard();
        return -1;
    }
    return 0;
}

int16_t preview_load(const std::string& path)
{
    host::FileHandle file = host::no_file;
    if (host::tell_other_owner(path) || host::file_open(path, host::Access::Read, file, host::Follow::NoLinks) != host::dos_ok)
        return -1;

    for (unsigned k = 0; k < machine::plane_count; ++k) {
        std::size_t done = 0;
        int r = host::file_read(file, machine::seam().plane(k), machine::plane_bytes, done);
        if (r != host::dos_ok) {
            // Something that opens but cannot be read at all (a directory, a
            // read error) is no picture: nothing has changed, so say so.
            if (k == 0 && done == 0) {
                host::file_close(file);
                return -1;
            }
            // A read error later ends the picture there, like the end of a
            // short file.
            break;
        }
        // Short counts are not checked: a short file leaves the rest of the
        // planes as they were.
    }
    host::file_close(file);
    return 0;
}

} // namespace vantu
