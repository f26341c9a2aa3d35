// A stand-in for the pool miner "minerd" of the mining page's tests: it
// prints the lines the page reads, as the real program would, and nothing
// leaves this machine.
//
//   standin_miner --algo scrypt --scantime S --url U --userpass U:P
//                 --threads N --retries -1 -P
//
// Any other command line: "[stamp] Supported options:" and exit code 1.
// Otherwise it writes to the file named by LUMORA_STANDIN_LOG (when set)
//
//   pid <its pid>
//   pdeathsig <the signal it gets when its parent dies, 0 for none>
//   <each argument on a line of its own>
//
// and then, until it is killed, plays the script in the file named by
// LUMORA_STANDIN_SCRIPT, one command a line:
//
//   say <text>     <text> and a line feed
//   part <text>    <text> alone (a line split over two writes)
//   sleep <ms>
//   exit <code>
//
// or, without a script, every second: for each thread i
// "[YYYY-MM-DD HH:MM:SS] thread i: 16384 hashes, R khash/s", then an
// accepted and a rejected share, a new-block notice and the protocol lines
// the page leaves out. After a script it waits to be killed.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Stamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char sz[32];
    std::strftime(sz, sizeof(sz), "[%Y-%m-%d %H:%M:%S] ", &tm);
    return sz;
}

// Unbuffered, so that every write reaches the reader as it is made.
void Write(const std::string& str)
{
    size_t nDone = 0;
    while (nDone < str.size()) {
        const ssize_t n = write(STDOUT_FILENO, str.data() + nDone, str.size() - nDone);
        if (n <= 0)
            std::_Exit(2);
        nDone += static_cast<size_t>(n);
    }
}

bool ValidArguments(const std::vector<std::string>& vArgs)
{
    const char* const vFixed[] = {"--algo", "--scantime", "--url", "--userpass", "--threads", "--retries", "-P"};
    if (vArgs.size() != 13)
        return false;
    for (size_t i = 0; i < 6; i++)
        if (vArgs[2 * i] != vFixed[i])
            return false;
    if (vArgs[12] != "-P" || vArgs[1] != "scrypt" || vArgs[11] != "-1")
        return false;
    return std::atoi(vArgs[9].c_str()) > 0;
}

void SleepMs(long nMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
}

void PlayScript(const char* pszScript)
{
    std::ifstream script(pszScript);
    std::string strLine;
    while (std::getline(script, strLine)) {
        const size_t nSpace = strLine.find(' ');
        const std::string strCommand = strLine.substr(0, nSpace);
        const std::string strRest = nSpace == std::string::npos ? "" : strLine.substr(nSpace + 1);
        if (strCommand == "say")
            Write(strRest + "\n");
        else if (strCommand == "part")
            Write(strRest);
        else if (strCommand == "sleep")
            SleepMs(std::atol(strRest.c_str()));
        else if (strCommand == "exit")
            std::_Exit(std::atoi(strRest.c_str()));
    }
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> vArgs(argv + 1, argv + argc);
    if (!ValidArguments(vArgs)) {
        Write(Stamp() + "Supported options:\n  --algo scrypt --scantime S --url U --userpass U:P --threads N "
                        "--retries -1 -P\n");
        return 1;
    }
    if (const char* pszLog = std::getenv("LUMORA_STANDIN_LOG")) {
        int nDeathSignal = 0;
        prctl(PR_GET_PDEATHSIG, &nDeathSignal);
        std::ofstream log(pszLog, std::ios::trunc);
        log << "pid " << getpid() << "\npdeathsig " << nDeathSignal << "\n";
        for (const std::string& strArg : vArgs)
            log << strArg << "\n";
    }
    if (const char* pszScript = std::getenv("LUMORA_STANDIN_SCRIPT"))
        PlayScript(pszScript);

    const int nThreads = std::atoi(vArgs[9].c_str());
    for (int nRound = 0;; nRound++) {
        std::string strOut;
        for (int i = 0; i < nThreads; i++)
            strOut += Stamp() + "thread " + std::to_string(i) + ": 16384 hashes, " + std::to_string(2 + i) +
                      ".50 khash/s\n";
        strOut += Stamp() + "accepted: " + std::to_string(nRound + 1) + "/" + std::to_string(nRound + 1) +
                  " (100.00%), 2.50 khash/s (yay!!!)\n";
        strOut += Stamp() + "accepted: " + std::to_string(nRound + 1) + "/" + std::to_string(nRound + 2) +
                  " (50.00%), 2.50 khash/s (booooo)\n";
        strOut += Stamp() + "LONGPOLL detected new block\n";
        strOut += Stamp() + "JSON protocol response:\n";
        strOut += Stamp() + "HTTP hdr: Content-Type: application/json\n";
        Write(strOut);
        SleepMs(1000);
    }
}
