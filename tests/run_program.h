// Test helper: starts a program of the build (lumorad, lumora-cli) with
// arguments, or runs it to its end and collects its exit status, standard
// output and standard error. No shell is involved; stdin is /dev/null.
#ifndef LUMORA_TESTS_RUN_PROGRAM_H
#define LUMORA_TESTS_RUN_PROGRAM_H

#include "file_text.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct CProgramResult
{
    int nExit = -1;  // the exit status, -1 when the program did not exit normally
    std::string strStdout;
    std::string strStderr;
};

// This process's environment with vOver's variables ("NAME=value") set over
// it.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& vOver)
{
    std::vector<std::string> vEnv;
    for (char** p = environ; *p != nullptr; p++) {
        const std::string strVar(*p);
        bool fOverridden = false;
        for (const std::string& strOver : vOver)
            fOverridden |= strVar.compare(0, strOver.find('=') + 1, strOver, 0, strOver.find('=') + 1) == 0;
        if (!fOverridden) vEnv.push_back(strVar);
    }
    vEnv.insert(vEnv.end(), vOver.begin(), vOver.end());
    return vEnv;
}

// Starts the program at strPath with vArgs (no shell) and this process's
// environment with vEnv set over it: standard input /dev/null, standard
// output and error written to the files strOutFile and strErrFile (created
// or emptied). The child's pid, or -1 when it cannot be spawned. The caller
// reaps it.
inline pid_t SpawnProgram(const std::string& strPath, const std::vector<std::string>& vArgs,
                          const std::string& strOutFile, const std::string& strErrFile,
                          const std::vector<std::string>& vEnv = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, strErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(strPath.c_str())};
    for (const std::string& s : vArgs) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> vEnvAll = EnvironmentWith(vEnv);
    std::vector<char*> envp;
    for (const std::string& s : vEnvAll) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, strPath.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline CProgramResult RunProgram(const std::string& strPath, const std::vector<std::string>& vArgs)
{
    CProgramResult result;
    char szOut[] = "/tmp/lumora-run-out-XXXXXX";
    char szErr[] = "/tmp/lumora-run-err-XXXXXX";
    const int fdOut = mkstemp(szOut);
    const int fdErr = mkstemp(szErr);
    if (fdOut >= 0) close(fdOut);
    if (fdErr >= 0) close(fdErr);
    if (fdOut < 0 || fdErr < 0) return result;

    const pid_t pid = SpawnProgram(strPath, vArgs, szOut, szErr);
    if (pid > 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.nExit = WEXITSTATUS(status);
    }
    result.strStdout = ReadWholeFile(szOut);
    result.strStderr = ReadWholeFile(szErr);
    unlink(szOut);
    unlink(szErr);
    return result;
}

#endif // LUMORA_TESTS_RUN_PROGRAM_H
