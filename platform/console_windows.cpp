#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console.hpp"
#include "platform/windows_text.hpp"

namespace platform {
namespace {

bool has_handle(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

bool is_console(DWORD which) {
    DWORD mode = 0;
    return has_handle(which) && GetConsoleMode(GetStdHandle(which), &mode);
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
    // With no buffer given, the C library may keep its default (a few KB), and a run with many
    // diagnostic lines would make a system call per few.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

bool stdout_is_console() { return is_console(STD_OUTPUT_HANDLE); }

void write_output(std::string_view bytes) {
    if (!has_handle(STD_OUTPUT_HANDLE)) return;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool write_output_now(std::string_view text) { return write_text(STD_OUTPUT_HANDLE, stdout, text); }

void flush_output() { std::fflush(stdout); }

void write_error(std::string_view utf8) { write_text(STD_ERROR_HANDLE, stderr, utf8); }

namespace {

std::optional<std::size_t> console_width(DWORD which) {
    if (!is_console(which)) return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(which), &info)) return 80;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 0 ? static_cast<std::size_t>(width) : 80;
}

}  // namespace

std::optional<std::size_t> error_console_width() { return console_width(STD_ERROR_HANDLE); }

std::optional<std::size_t> output_console_width() { return console_width(STD_OUTPUT_HANDLE); }

bool owns_its_console() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1 && is_console(STD_INPUT_HANDLE);
}

void wait_for_enter() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    wchar_t buffer[64];
    DWORD read = 0;
    ReadConsoleW(input, buffer, 64, &read, nullptr);
}

}  // namespace platform
