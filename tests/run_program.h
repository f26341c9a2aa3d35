// Test helper: runs a program of the build (lumorad, lumora-cli) with
// arguments and collects its exit status, standard output and standard
// error. No shell is involved; stdin is /dev/null.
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

inline CProgramResult RunProgram(const std::string& strPath, const std::vector<std::string>& vArgs)
{
    CProgramResult result;
    char szOut[] = "/tmp/lumora-run-out-XXXXXX";
    char szErr[] = "/tmp/lumora-run-err-XXXXXX";
    const int fdOut = mkstemp(szOut);
    const int fdErr = mkstemp(szErr);
    if (fdOut < 0 || fdErr < 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fdOut, 1);
    posix_spawn_file_actions_adddup2(&actions, fdErr, 2);
    std::vector<char*> argv{const_cast<char*>(strPath.c_str())};
    for (const std::string& s : vArgs) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, strPath.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.nExit = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fdOut);
    close(fdErr);
    result.strStdout = ReadWholeFile(szOut);
    result.strStderr = ReadWholeFile(szErr);
    unlink(szOut);
    unlink(szErr);
    return result;
}

#endif // LUMORA_TESTS_RUN_PROGRAM_H
