// Platform layer: forcing written file data to the storage device.
#ifndef LUMORA_PORT_FS_H
#define LUMORA_PORT_FS_H

#include <cstdio>

namespace port {

// Flushes the stream's stdio buffers, then forces the file's data to the
// device. Returns false when either step fails; the stream stays open and
// usable either way. file must be an open stream.
bool FileCommit(FILE* file);

} // namespace port

#endif
