#include "program/console.hpp"

#include <algorithm>
#include <string>

#include "platform/console.hpp"

namespace program {

void print_error_line(std::string_view utf8) { platform::write_error(std::string(utf8) + "\n"); }

void print_diagnostic_lines(formats::Diagnostic diagnostic, std::size_t count) {
    constexpr std::size_t lines_per_block = 1024;
    const std::string_view line = formats::diagnostic_line(diagnostic);
    if (count == 1) return platform::write_output(line);
    std::string block;
    for (std::size_t i = 0; i < std::min(count, lines_per_block); ++i) block += line;
    for (; count > 0; count -= std::min(count, lines_per_block))
        platform::write_output(
            std::string_view(block).substr(0, std::min(count, lines_per_block) * line.size()));
}

void wait_for_enter(std::string_view prompt) {
    print_error_line(prompt);
    platform::wait_for_enter();
}

}  // namespace program
