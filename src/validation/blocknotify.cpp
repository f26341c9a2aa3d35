/*
 * Runs a shell command in a detached thread for each notification, so the caller does not wait for
 * it. A mutex-guarded count of running commands is the only link back to those threads: it goes up
 * before a thread starts and down when its command ends, and shutdown code can wait for zero.
 */
#include "validation/blocknotify.h"

#include "util/log.h"
#include "util/system.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// The commands still running. Allocated once and never destroyed: a thread
// that outlives the shutdown wait may still use it while the process exits.
struct BlockNotifyState {
    std::mutex mutex;
    std::condition_variable cv;
    int nRunning = 0;
};

BlockNotifyState& State()
{
    static BlockNotifyState* const pState = new BlockNotifyState();
    return *pState;
}

void Finished(BlockNotifyState& state)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    state.nRunning--;
    state.cv.notify_all();
}

} // namespace

std::string SubstituteBlockHash(std::string strCommand, const std::string& strHash)
{
    for (size_t nPos = strCommand.find("%s"); nPos != std::string::npos; nPos = strCommand.find("%s", nPos)) {
        strCommand.replace(nPos, 2, strHash);
        // Continues after the inserted text, so a "%s" inside strHash is not expanded again and
        // the loop ends.
        nPos += strHash.size();
    }
    return strCommand;
}

void StartBlockNotify(const std::string& strCommand)
{
    BlockNotifyState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Counted before the thread exists, so a wait that begins right after this call already
        // sees the command.
        state.nRunning++;
    }
    try {
        std::thread([strCommand, &state] {
            RenameThread("lumora-blknotif");
            // An exception leaving a thread function would terminate the process.
            try {
                runCommand(strCommand);
            } catch (...) {
                LogException(nullptr, "-blocknotify");
            }
            Finished(state);
        }).detach();
    } catch (const std::exception& e) {
        // No thread was started, so its count is taken back here.
        Finished(state);
        LogException(&e, "SetBestChain() : -blocknotify");
    }
}

bool WaitForBlockNotify(int64_t nTimeoutMillis)
{
    BlockNotifyState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    // False means the time ran out with commands still running; they are not stopped.
    return state.cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMillis), [&] { return state.nRunning == 0; });
}

int BlockNotifyRunning()
{
    BlockNotifyState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.nRunning;
}
