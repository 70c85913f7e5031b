#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.hpp"

namespace platform {

void prepare_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor: this one.
            if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) _exit(1);
        }
    }
    signal(SIGPIPE, SIG_IGN);
    // With no buffer given, the C library may keep its default (a few KB), and a run with many
    // diagnostic lines would make a system call per few.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

bool stdout_is_console() { return isatty(STDOUT_FILENO) == 1; }

void write_output(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

bool write_output_now(std::string_view text) {
    const bool all = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && all;
}

void flush_output() { std::fflush(stdout); }

void write_error(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stderr); }

namespace {

std::optional<std::size_t> console_width(int descriptor) {
    if (isatty(descriptor) != 1) return std::nullopt;
    struct winsize size {};
    if (ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

}  // namespace

std::optional<std::size_t> error_console_width() { return console_width(STDERR_FILENO); }

std::optional<std::size_t> output_console_width() { return console_width(STDOUT_FILENO); }

bool owns_its_console() { return false; }

void wait_for_enter() {}

}  // namespace platform
