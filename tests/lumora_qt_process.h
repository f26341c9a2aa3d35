// Test helper: the desktop program as a real process, beside the lumorad
// ones (lumorad_process.h), whose data directory, lumora.conf, free ports,
// loopback arguments, calls and reaping it shares. A desktop process runs
// offscreen in a home of its own below the data directory (its settings
// store lives there), on the test network with the JSON-RPC server and,
// unless asked otherwise, the main fixture chain imported by -loadblock.
//
// The program is lumora-qt, or any program of the build that runs its
// entry (the GUI tests run the entry in a child of their own program).
#ifndef LUMORA_TESTS_LUMORA_QT_PROCESS_H
#define LUMORA_TESTS_LUMORA_QT_PROCESS_H

#include "lumorad_process.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CLumoraQtTest : public CLumoradTest
{
protected:
    std::filesystem::path Home() const { return m_dataDir / "home"; }
    // The settings store of the test network's desktop settings.
    std::filesystem::path TestNetSettingsFile() const { return Home() / ".config" / "Lumora" / "Lumora-testnet.conf"; }

    // Offscreen, HOME and the XDG folders below Home(); under
    // ThreadSanitizer, when this program's environment names no
    // suppressions, the suite's (tests/tsan.supp: Berkeley DB's own lock
    // order), as CTest gives them to the core tests' children.
    std::vector<std::string> QtEnv() const
    {
        for (const char* pszDir : {"", ".config", ".runtime"}) {
            std::filesystem::create_directories(Home() / pszDir);
            chmod((Home() / pszDir).c_str(), 0700);
        }
        std::vector<std::string> vEnv{"QT_QPA_PLATFORM=offscreen", "HOME=" + Home().string(),
                                      "XDG_CONFIG_HOME=" + (Home() / ".config").string(),
                                      "XDG_RUNTIME_DIR=" + (Home() / ".runtime").string()};
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
        const char* pszTsan = std::getenv("TSAN_OPTIONS");
        if (pszTsan == nullptr || std::string(pszTsan).find("suppressions=") == std::string::npos)
            vEnv.push_back("TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=" +
                           (std::filesystem::path(__FILE__).parent_path() / "tsan.supp").string());
#endif
#endif
        return vEnv;
    }

    // The loopback arguments, -testnet -server, -loadblock of the main
    // fixture chain (heights 0 to 42) when fLoadChain; then vExtra.
    std::vector<std::string> QtArgs(const std::vector<std::string>& vExtra = {}, bool fLoadChain = true) const
    {
        std::vector<std::string> vArgs{"-testnet", "-server"};
        if (fLoadChain)
            vArgs.push_back("-loadblock=" +
                            (std::filesystem::path(__FILE__).parent_path() / "fixtures" / "main" / "blk0001.dat").string());
        vArgs.insert(vArgs.end(), vExtra.begin(), vExtra.end());
        return Args(vArgs);
    }

    // Starts strProgram with vArgs in QtEnv() plus vEnv.
    std::unique_ptr<CLumoradProcess> Launch(const std::string& strProgram, const std::vector<std::string>& vArgs,
                                            const std::vector<std::string>& vEnv = {}) const
    {
        std::vector<std::string> vAllEnv = QtEnv();
        vAllEnv.insert(vAllEnv.end(), vEnv.begin(), vEnv.end());
        return std::make_unique<CLumoradProcess>(strProgram, vArgs, vAllEnv);
    }
};

#endif // LUMORA_TESTS_LUMORA_QT_PROCESS_H
