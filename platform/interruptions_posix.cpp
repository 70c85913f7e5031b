#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/interruptions.hpp"

namespace platform {
namespace {

// What the handlers read: plain memory, set before a handler can need it.
struct Watched {
    std::atomic<const std::uint8_t*> begin{nullptr};
    std::size_t size = 0;
    const char* message = nullptr;
    std::size_t length = 0;
};
std::array<Watched, 16> watched;

// The names the run made: each in the folder of a descriptor, so that the folder's path may be
// of any length, removed while it is the run's own file or holds the bytes it was made with.
struct Tracked {
    volatile sig_atomic_t set = 0;
    int folder = -1;
    char name[PATH_MAX];
    FileIdentity own;
    FileIdentity copy_of;
};
std::array<Tracked, 8> tracked;

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Only calls that a signal handler may make.
void remove_tracked() {
    for (const Tracked& t : tracked) {
        if (!t.set) continue;
        struct stat s {};
        if (::fstatat(t.folder, t.name, &s, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(s.st_mode))
            continue;
        const auto device = static_cast<std::uint64_t>(s.st_dev);
        const auto file = static_cast<std::uint64_t>(s.st_ino);
        const bool own = t.own.file != 0 && device == t.own.device && file == t.own.file;
        const bool copy = t.copy_of.file != 0 && device == t.copy_of.device &&
                          file == t.copy_of.file &&
                          static_cast<std::uint64_t>(s.st_size) == t.copy_of.size &&
                          nanoseconds(s.st_mtim) == t.copy_of.modified;
        if (own || copy) ::unlinkat(t.folder, t.name, 0);
    }
}

// The signals whose default action ends the process and that a handler can catch, but SIGPIPE,
// ignored from the start (a reader of standard output that goes away never stops a run), and
// SIGXFSZ, ignored too (a write beyond the size limit fails and is reported).
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};

// The action each signal had before the program's.
std::array<struct sigaction, 65> previous{};

bool is_fault(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
           signal_number == SIGFPE;
}

// Removes the names the run made and puts the action the signal had before back: the default, or a
// handler that was there first (a sanitizer's). A fault of an instruction then comes again when
// the handler returns, with what the system says of it; any other signal is raised again, to be
// taken once the handler returns.
void on_signal(int signal_number, siginfo_t* info, void*) {
    if (signal_number == SIGBUS) {
        const auto* address = static_cast<const std::uint8_t*>(info->si_addr);
        for (const Watched& w : watched) {
            const std::uint8_t* begin = w.begin.load();
            if (begin && address >= begin && address < begin + w.size) {
                (void)!::write(STDERR_FILENO, w.message, w.length);
                remove_tracked();
                _exit(1);
            }
        }
    }
    remove_tracked();
    ::sigaction(signal_number, &previous[static_cast<std::size_t>(signal_number)], nullptr);
    const bool sent = info->si_code <= 0;  // by kill(), raise() or sigqueue()
    if (sent || !is_fault(signal_number)) ::raise(signal_number);
}

// Installs the handler and takes the action it replaces in one call; a signal ignored at the start
// stays ignored, as the one who started the program asked (its action is put back: it rarely is,
// and signals are held off meanwhile, so that none meets the handler in between).
void install(int signal_number, const struct sigaction& action) {
    struct sigaction before {};
    if (::sigaction(signal_number, &action, &before) != 0) return;
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) {
        ::sigaction(signal_number, &before, nullptr);
        return;
    }
    previous[static_cast<std::size_t>(signal_number)] = before;
}

void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct sigaction ending {};
        ending.sa_sigaction = on_signal;
        ending.sa_flags = SA_SIGINFO;
        sigemptyset(&ending.sa_mask);
        with_interruptions_held([&] {
            for (const int s : ending_signals) install(s, ending);
            for (int s = SIGRTMIN; s <= SIGRTMAX && s < static_cast<int>(previous.size()); ++s)
                install(s, ending);
        });
    });
}

}  // namespace

void prepare_interruptions() { install_handlers(); }

MappingWatch::MappingWatch(std::span<const std::uint8_t> bytes, std::string message)
    : slot_(watched.size()), message_(std::move(message)) {
    if (bytes.empty()) return;
    install_handlers();
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].begin.load() != nullptr) continue;
        watched[i].size = bytes.size();
        watched[i].message = message_.data();
        watched[i].length = message_.size();
        watched[i].begin.store(bytes.data());
        slot_ = i;
        return;
    }
}

MappingWatch::~MappingWatch() {
    if (slot_ < watched.size()) watched[slot_].begin.store(nullptr);
}

void track(const std::filesystem::path& key, NativeHandle folder, const std::filesystem::path&,
           NativeHandle, const FileIdentity& own, const FileIdentity& copy_of) {
    install_handlers();
    const std::string& text = key.native();
    if (text.size() >= sizeof(Tracked::name)) return;
    with_interruptions_held([&] {
        Tracked* slot = nullptr;
        for (Tracked& t : tracked) {
            if (t.set && text == t.name) slot = &t;
        }
        for (Tracked& t : tracked) {
            if (!slot && !t.set) slot = &t;
        }
        if (!slot) return;
        slot->set = 0;
        std::memcpy(slot->name, text.c_str(), text.size() + 1);
        slot->folder = static_cast<int>(folder);
        slot->own = own;
        slot->copy_of = copy_of;
        slot->set = 1;
    });
}

void untrack(const std::filesystem::path& key) {
    with_interruptions_held([&] {
        for (Tracked& t : tracked) {
            if (t.set && key.native() == t.name) t.set = 0;
        }
    });
}

void with_interruptions_held(const std::function<void()>& action) {
    sigset_t all{}, before{};
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    action();
}

}  // namespace platform
