/*
 * Sends messages through the stream or console handle that is there at each call, keeping no state
 * of its own. Outside Windows the bytes go out as they are, and the other two functions do
 * nothing.
 */
#include "generator/console.hpp"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace generator {

#ifdef _WIN32

void prepare_console() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void print_error_line(std::string_view utf8) {
    const std::string line = std::string(utf8) + "\n";
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so output redirected to a file or a pipe
    // falls through to the byte write below.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const int length =
            MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                            length);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void wait_if_own_console() {
    DWORD processes[2];
    // The call returns how many processes share the console, even beyond the buffer's two, and 0
    // when there is none, so only 1 means this program is alone on it.
    if (GetConsoleProcessList(processes, 2) != 1) return;  // a console shared with its starter
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
    print_error_line("Press Enter to close this window.");
    // Keys typed before the prompt are dropped, or an earlier Enter would end the wait at once.
    FlushConsoleInputBuffer(input);
    wchar_t buffer[64];
    DWORD read = 0;
    ReadConsoleW(input, buffer, 64, &read, nullptr);
}

#else

void prepare_console() {}

void print_error_line(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
}

void wait_if_own_console() {}

#endif

}  // namespace generator
