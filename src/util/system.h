// Process and file utilities: notification commands, thread names, and the
// small file helpers the block files and the peers file rely on.
#ifndef LUMORA_UTIL_SYSTEM_H
#define LUMORA_UTIL_SYSTEM_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Runs strCommand through the system shell and waits for it. A non-zero
// status is reported only in the debug log
// ("runCommand error: system(<command>) returned <status>").
void runCommand(const std::string& strCommand);

// Names the calling thread (at most 15 characters are kept). Every node thread
// calls it first.
void RenameThread(const char* pszName);

// Ends the process at once with nStatus, for a front end whose node has
// been shut down: static destructors do not run, since detached threads
// (a connection thread that was cut, a -blocknotify command, the exit
// timeout) may still be ending and must not find the globals destroyed
// under them. Closes the debug log and flushes every stdio stream first; in
// a LeakSanitizer build it checks for leaks while every global still holds
// what it points to (a leak ends the process with the sanitizer's status).
[[noreturn]] void ExitProcessNow(int nStatus);

// Flushes the stream's stdio buffers and forces its data to the device.
// Returns false when the flush or the sync fails; callers that cannot act on
// the failure may ignore it.
bool FileCommit(FILE* file);

// Renames src to dest, replacing dest when it exists (atomically on the same
// file system). Returns true on success; on failure both paths are unchanged.
bool RenameOver(const std::filesystem::path& src, const std::filesystem::path& dest);

// The size in bytes of the open file, found by seeking to its end; the stream
// position is restored. Returns 0xFFFFFFFF when the stream cannot be sized
// (not seekable, or 4 GiB and larger).
uint32_t GetFilesize(FILE* file);

#endif
