// Times one command for tools/bench-run.sh, its standard streams on /dev/null, and prints
//   SECONDS PEAK_KB STATUS
// the wall-clock time from just before the command's execve to its end as wait4 sees it (the
// fork is left out), its largest resident set (ru_maxrss) and its exit status (128 + the signal
// where a signal ended it).
//   time-command COMMAND [ARGUMENT...]
// A plain fork, not vfork: a child that shares the timer's memory would report the timer's
// resident set as its own peak when it is not larger.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: time-command COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    // The child's start time, written where the parent can read it after the exec.
    void* shared = ::mmap(nullptr, sizeof(timespec), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("time-command: mmap");
        return 1;
    }
    auto* start = static_cast<timespec*>(shared);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("time-command: fork");
        return 1;
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) ::_exit(126);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        ::close(null);
        ::clock_gettime(CLOCK_MONOTONIC, start);
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        std::perror("time-command: wait4");
        return 1;
    }
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %ld %d\n", static_cast<double>(nanoseconds(end) - nanoseconds(*start)) * 1e-9,
                usage.ru_maxrss, code);
    return 0;
}
