// Loaded into the program under test (LD_PRELOAD, Linux), it makes the system behave as file
// systems and moments that the tests cannot stage otherwise, as the environment asks:
//   PALETTE_GEN_NO_FLOCK        flock() fails with ENOLCK (some network shares)
//   PALETTE_GEN_NO_LINKS        linkat() fails with EPERM (FAT and exFAT)
//   PALETTE_GEN_NO_RENAMEAT2    renameat2() with a flag fails with EINVAL (no exchange, no
//                               refusal to replace: some FUSE file systems, network shares)
//   PALETTE_GEN_UNLINK_FAILS    unlinkat() of a temporary name fails with EIO
//   PALETTE_GEN_PAUSE_AT=CALL:N at the Nth call of CALL (linkat, renameat2, unlinkat), writes the
//                               process ID to PALETTE_GEN_PAUSE_MARK and stops the process
//                               (SIGSTOP) before making it, so that a test can signal it there.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool asked(const char* variable) { return std::getenv(variable) != nullptr; }

// Stops the process before the `count`th call of `call`, if asked to.
void pause_before(const char* call, std::atomic<int>& count) {
    const char* at = std::getenv("PALETTE_GEN_PAUSE_AT");
    const char* mark = std::getenv("PALETTE_GEN_PAUSE_MARK");
    const std::size_t length = std::strlen(call);
    if (!at || !mark || std::strncmp(at, call, length) != 0 || at[length] != ':') return;
    if (++count != std::atoi(at + length + 1)) return;
    if (FILE* f = std::fopen(mark, "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(getpid()));
        std::fclose(f);
    }
    raise(SIGSTOP);
}

bool temporary(const char* name) {
    const std::size_t n = std::strlen(name);
    constexpr const char suffix[] = ".palette-gen.tmp";
    return n >= sizeof suffix - 1 && std::strcmp(name + n - (sizeof suffix - 1), suffix) == 0;
}

std::atomic<int> links{0}, renames{0}, unlinks{0};

}  // namespace

extern "C" {

int flock(int fd, int operation) {
    if (asked("PALETTE_GEN_NO_FLOCK")) {
        errno = ENOLCK;
        return -1;
    }
    return real<int (*)(int, int)>("flock")(fd, operation);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    pause_before("linkat", links);
    if (asked("PALETTE_GEN_NO_LINKS")) {
        errno = EPERM;
        return -1;
    }
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(from_dir, from, to_dir,
                                                                            to, flags);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    pause_before("renameat2", renames);
    if (flags != 0 && asked("PALETTE_GEN_NO_RENAMEAT2")) {
        errno = EINVAL;
        return -1;
    }
    return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
        from_dir, from, to_dir, to, flags);
}

int unlinkat(int dir, const char* name, int flags) {
    pause_before("unlinkat", unlinks);
    if (temporary(name) && asked("PALETTE_GEN_UNLINK_FAILS")) {
        errno = EIO;
        return -1;
    }
    return real<int (*)(int, const char*, int)>("unlinkat")(dir, name, flags);
}

}  // extern "C"
