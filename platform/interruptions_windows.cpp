#include <windows.h>

#include <array>
#include <mutex>
#include <string>

#include "platform/files_windows.hpp"
#include "platform/interruptions.hpp"

namespace platform {
namespace {

// The names the run made, each removed while it holds what the run put there: the run's own
// files through a handle of theirs (the run holds them without sharing delete access), the
// others by their path once their identity is checked. The lock keeps the handler and the run
// from meeting halfway.
struct Tracked {
    bool set = false;
    std::filesystem::path key;
    std::wstring where;
    HANDLE own_handle = nullptr;
    FileIdentity own;
    FileIdentity copy_of;
};
SRWLOCK lock = SRWLOCK_INIT;
std::array<Tracked, 8> tracked;

void mark_for_deletion(HANDLE h) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

void release(Tracked& t) {
    if (t.own_handle) CloseHandle(t.own_handle);
    t = Tracked{};
}

void remove(const Tracked& t) {
    if (t.own_handle) {
        mark_for_deletion(t.own_handle);
        return;
    }
    delete_if_still(t.where, t.own, t.copy_of);
}

BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
        event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        AcquireSRWLockExclusive(&lock);
        for (const Tracked& t : tracked) {
            if (t.set) remove(t);
        }
        ReleaseSRWLockExclusive(&lock);
    }
    // The system's own handling goes on: the process ends.
    return FALSE;
}

void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] { SetConsoleCtrlHandler(on_console_event, TRUE); });
}

}  // namespace

void prepare_interruptions() { install_handlers(); }

// Windows refuses to shorten a file that is mapped.
MappingWatch::MappingWatch(std::span<const std::uint8_t>, std::string message)
    : slot_(0), message_(std::move(message)) {}
MappingWatch::~MappingWatch() = default;

void track(const std::filesystem::path& key, NativeHandle, const std::filesystem::path& where,
           NativeHandle own_handle, const FileIdentity& own, const FileIdentity& copy_of) {
    install_handlers();
    with_interruptions_held([&] {
        Tracked* slot = nullptr;
        for (Tracked& t : tracked) {
            if (t.set && t.key == key) slot = &t;
        }
        for (Tracked& t : tracked) {
            if (!slot && !t.set) slot = &t;
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): files.hpp keeps a handle as an integer.
        const auto handle = reinterpret_cast<HANDLE>(own_handle == no_handle ? 0 : own_handle);
        if (!slot) {
            if (handle) CloseHandle(handle);
            return;
        }
        release(*slot);
        *slot = Tracked{true, key, where.native(), handle, own, copy_of};
    });
}

void untrack(const std::filesystem::path& key) {
    with_interruptions_held([&] {
        for (Tracked& t : tracked) {
            if (t.set && t.key == key) release(t);
        }
    });
}

void with_interruptions_held(const std::function<void()>& action) {
    // Reentrant within the thread that holds it (track() inside create_temporary()).
    static thread_local int depth = 0;
    if (depth == 0) AcquireSRWLockExclusive(&lock);
    ++depth;
    struct Release {
        ~Release() {
            if (--depth == 0) ReleaseSRWLockExclusive(&lock);
        }
    } release;
    action();
}

}  // namespace platform
