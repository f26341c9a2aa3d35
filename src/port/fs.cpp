/*
 * Pushes a stream's data out of stdio first and then to the device, since fsync sees only what has
 * left the stdio buffer.
 */
#include "port/fs.h"

#include <cerrno>
#include <unistd.h>

namespace port {

bool FileCommit(FILE* file)
{
    if (fflush(file) != 0) return false;
    int fd = fileno(file);
    if (fd < 0) return false;
    int ret;
    // A signal can interrupt fsync, so EINTR is retried; other errors give false.
    do {
        ret = fsync(fd);
    } while (ret != 0 && errno == EINTR);
    return ret == 0;
}

} // namespace port
