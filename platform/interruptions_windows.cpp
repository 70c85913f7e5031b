#include <windows.h>

#include <mutex>

#include "platform/interruptions.hpp"

namespace platform {
namespace {

// A handle of the temporary file, duplicated from the run's own, through which an interruption
// marks the file to be deleted when the process ends; the lock keeps the handler and the run
// from meeting halfway.
SRWLOCK lock = SRWLOCK_INIT;
HANDLE temporary = nullptr;

void close_temporary() {
    if (temporary) CloseHandle(temporary);
    temporary = nullptr;
}

BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
        event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        AcquireSRWLockExclusive(&lock);
        if (temporary) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            SetFileInformationByHandle(temporary, FileDispositionInfo, &disposition,
                                       sizeof disposition);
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

// Called with the lock held (with_interruptions_held).
void register_temporary(NativeHandle where, const std::filesystem::path&) {
    install_handlers();
    close_temporary();
    // NOLINTNEXTLINE(performance-no-int-to-ptr): files.hpp keeps a handle as an integer.
    temporary = reinterpret_cast<HANDLE>(where);
}

void clear_temporary() {
    AcquireSRWLockExclusive(&lock);
    close_temporary();
    ReleaseSRWLockExclusive(&lock);
}

void with_interruptions_held(const std::function<void()>& action) {
    AcquireSRWLockExclusive(&lock);
    struct Release {
        ~Release() { ReleaseSRWLockExclusive(&lock); }
    } release;
    action();
}

}  // namespace platform
