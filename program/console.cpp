#include "program/console.hpp"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace program {
namespace {

// Standard output through a buffer of its own: with none given, the C library may keep its
// default (a few KB), and a run with many diagnostic lines would make a system call per few.
void buffer_stdout() {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

}  // namespace

#ifdef _WIN32

namespace {

bool has_handle(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

bool is_console(DWORD which) {
    DWORD mode = 0;
    return has_handle(which) && GetConsoleMode(GetStdHandle(which), &mode);
}

std::wstring wide_of(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// Text to a standard stream: as UTF-16 to a console, as the bytes it is to anything else.
bool write_text(DWORD which, std::FILE* stream, std::string_view text) {
    if (!has_handle(which)) return false;
    if (is_console(which)) {
        const std::wstring wide = wide_of(text);
        DWORD written = 0;
        return WriteConsoleW(GetStdHandle(which), wide.data(), static_cast<DWORD>(wide.size()),
                             &written, nullptr) &&
               written == wide.size();
    }
    const bool all = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && all;
}

}  // namespace

void prepare_streams() {
    if (has_handle(STD_OUTPUT_HANDLE)) _setmode(_fileno(stdout), _O_BINARY);
    if (has_handle(STD_ERROR_HANDLE)) _setmode(_fileno(stderr), _O_BINARY);
    buffer_stdout();
}

bool stdout_is_console() { return is_console(STD_OUTPUT_HANDLE); }

void print_output(std::string_view bytes) {
    if (!has_handle(STD_OUTPUT_HANDLE)) return;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool print_output_now(std::string_view text) { return write_text(STD_OUTPUT_HANDLE, stdout, text); }

void print_error_line(std::string_view utf8) {
    write_text(STD_ERROR_HANDLE, stderr, std::string(utf8) + "\n");
}

bool owns_its_console() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1 && is_console(STD_INPUT_HANDLE);
}

void wait_for_enter(std::string_view prompt) {
    print_error_line(prompt);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    wchar_t buffer[64];
    DWORD read = 0;
    ReadConsoleW(input, buffer, 64, &read, nullptr);
}

#else

void prepare_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor: this one.
            if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) _exit(1);
        }
    }
    signal(SIGPIPE, SIG_IGN);
    buffer_stdout();
}

bool stdout_is_console() { return isatty(STDOUT_FILENO) == 1; }

void print_output(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

bool print_output_now(std::string_view text) {
    const bool all = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && all;
}

void print_error_line(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
}

bool owns_its_console() { return false; }

void wait_for_enter(std::string_view) {}

#endif

}  // namespace program
