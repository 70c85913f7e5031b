#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>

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
char temporary[PATH_MAX];
volatile sig_atomic_t temporary_set = 0;

void remove_temporary() {
    if (temporary_set) ::unlink(temporary);
}

void on_fault(int signal_number, siginfo_t* info, void*) {
    const auto* address = static_cast<const std::uint8_t*>(info->si_addr);
    for (const Watched& w : watched) {
        const std::uint8_t* begin = w.begin.load();
        if (begin && address >= begin && address < begin + w.size) {
            (void)!::write(STDERR_FILENO, w.message, w.length);
            remove_temporary();
            _exit(1);
        }
    }
    // Not a watched mapping: a fault of the program itself, reported as such.
    remove_temporary();
    ::signal(signal_number, SIG_DFL);
}

void on_stop(int signal_number) {
    remove_temporary();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void install_handlers() {
    static const bool installed = [] {
        struct sigaction fault {};
        fault.sa_sigaction = on_fault;
        fault.sa_flags = SA_SIGINFO;
        sigemptyset(&fault.sa_mask);
        sigaction(SIGBUS, &fault, nullptr);
        struct sigaction stop {};
        stop.sa_handler = on_stop;
        sigemptyset(&stop.sa_mask);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &stop, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace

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

void remove_on_interruption(const std::filesystem::path& path) {
    install_handlers();
    temporary_set = 0;
    const std::string& name = path.native();
    if (name.empty() || name.size() >= sizeof temporary) return;
    std::memcpy(temporary, name.c_str(), name.size() + 1);
    temporary_set = 1;
}

}  // namespace platform
