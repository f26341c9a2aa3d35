// Test helper for crash tests: a child process that reports to its parent
// through a pipe until the parent kills it.
#ifndef LUMORA_TESTS_CHILD_PROCESS_H
#define LUMORA_TESTS_CHILD_PROCESS_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks. The child closes the pipe's read end and runs fnChild(write end),
// which must not return (it leaves through _exit or is killed). The parent
// gets the child's pid and the read end in fdRead; -1 when the pipe or the
// fork failed.
template <typename Fn>
pid_t ForkReporter(int& fdRead, Fn&& fnChild)
{
    int afd[2];
    if (pipe(afd) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(afd[0]);
        close(afd[1]);
        return -1;
    }
    if (pid == 0) {
        close(afd[0]);
        fnChild(afd[1]);
        _exit(7);
    }
    close(afd[1]);
    fdRead = afd[0];
    return pid;
}

// Kills pid without warning and reaps it: true when it died of the signal
// (its wait status in nStatusRet either way).
inline bool KillAndReap(pid_t pid, int& nStatusRet)
{
    nStatusRet = 0;
    if (kill(pid, SIGKILL) != 0 || waitpid(pid, &nStatusRet, 0) != pid)
        return false;
    return WIFSIGNALED(nStatusRet);
}

#endif // LUMORA_TESTS_CHILD_PROCESS_H
