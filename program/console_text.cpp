#include "program/console_text.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/console.hpp"
#include "program/line_wrap.hpp"

namespace program {

void print_error_line(std::string_view utf8) { platform::write_error(std::string(utf8) + "\n"); }

std::vector<std::string> console_lines(const Message& message, std::size_t width,
                                       Language language) {
    std::vector<std::string> out;
    const std::vector<Line> lines = render_lines(message, language);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t indent = i == 0 ? 0 : 2;
        for (std::string& l : wrap(lines[i], width - 1, indent, indent + 2, language))
            out.push_back(std::move(l));
    }
    return out;
}

std::string page_text(const Message& message, std::size_t width, Language language) {
    std::string text;
    Line line;
    const auto done = [&] {
        for (const std::string& l : wrap(line, width - 1, 0, 0, language)) text += l + "\n";
        line.clear();
    };
    for (const Line& whole : render_lines(message, language)) {
        for (const Piece& piece : whole) {
            // Lines end inside the pieces of text; names and paths hold none.
            std::size_t at = 0;
            for (std::size_t end = piece.text.find('\n'); end != std::string::npos;
                 at = end + 1, end = piece.text.find('\n', at)) {
                if (end > at) line.push_back({piece.text.substr(at, end - at), piece.kind});
                done();
            }
            if (at < piece.text.size()) line.push_back({piece.text.substr(at), piece.kind});
        }
        if (!line.empty()) done();
    }
    return text;
}

bool print_page(const Message& message, Language language) {
    constexpr std::size_t unknown_width = 80;
    const std::size_t width = platform::output_console_width().value_or(unknown_width);
    return platform::write_output_now(
        page_text(message, std::max<std::size_t>(width, 20), language));
}

void print_message(const Message& message, Language language) {
    const std::optional<std::size_t> width = platform::error_console_width();
    if (!width || *width < 20) return print_error_line(render(message, language));
    std::string text;
    for (const std::string& line : console_lines(message, *width, language)) text += line + "\n";
    platform::write_error(text);
}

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

void pause(std::string_view prompt) {
    print_error_line(prompt);
    platform::wait_for_enter();
}

}  // namespace program
