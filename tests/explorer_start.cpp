// Starts a command line as Explorer starts a program that files were dropped onto: the line, from
// the environment variable EXPLORER_START, goes to CreateProcess as it is (no argument is quoted
// again), in this console; exits with the started program's exit code (102 when it was ended after
// ten minutes). The window tests use it for the check-first batch file, whose cmd command line
// Explorer makes itself.
#include <windows.h>

#include <string>

int wmain() {
    const DWORD size = GetEnvironmentVariableW(L"EXPLORER_START", nullptr, 0);
    if (size == 0) return 100;
    std::wstring line(size, L'\0');
    line.resize(GetEnvironmentVariableW(L"EXPLORER_START", line.data(), size));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return 101;
    // No run takes ten minutes: one that does is stuck, and is ended.
    if (WaitForSingleObject(process.hProcess, 600'000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 102);
        WaitForSingleObject(process.hProcess, 5'000);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
