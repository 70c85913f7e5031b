// measure REPORT [--unprivileged] PROGRAM ARGS...: runs the program as its own child and writes
// the child's peak resident memory in kB to REPORT; exits with the child's exit code. A separate
// small process measures it, so that the test process's own memory does not count.
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) return 125;
    int first = 2;
    const bool unprivileged = std::strcmp(argv[2], "--unprivileged") == 0;
    if (unprivileged) ++first;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        constexpr uid_t nobody = 65534;
        if (unprivileged &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
            _exit(126);
        }
        // Killed with this process, when a test gives up on a run that does not end (set after
        // the user changes, which clears it).
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
        execv(argv[first], argv + first);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 125;
    if (FILE* report = std::fopen(argv[1], "w")) {
        std::fprintf(report, "%ld\n", usage.ru_maxrss);
        std::fclose(report);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
