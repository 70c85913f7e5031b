// The formats' only messages: one fixed line for each record whose tag (a command number or an
// item effect number) the formats do not cover. The formats never print: readers and writers
// report each diagnostic to a sink that their caller gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace formats {

enum class Diagnostic : std::uint8_t { uncovered_command, uncovered_effect };
inline constexpr std::size_t diagnostic_kinds = 2;

// Receives `count` diagnostics of one kind, in the order they were met; the count is above 1
// when copied bytes hold several.
using DiagnosticSink = std::function<void(Diagnostic, std::size_t count)>;

// "非対応のコマンド番号が指定されました。\n" in Shift-JIS.
inline constexpr std::string_view uncovered_command_message =
    "\x94\xF1\x91\xCE\x89\x9E\x82\xCC\x83R\x83}\x83\x93\x83h\x94\xD4\x8D\x86\x82\xAA\x8E"
    "w\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81"
    "B\n";

// "非対応のアイテム効果番号が指定されました。\n" in Shift-JIS.
inline constexpr std::string_view uncovered_effect_message =
    "\x94\xF1\x91\xCE\x89\x9E\x82\xCC\x83"
    "A\x83"
    "C\x83"
    "e\x83\x80\x8C\xF8\x89\xCA\x94\xD4\x8D\x86\x82\xAA\x8E"
    "w\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81"
    "B\n";

// The line, with its line end, that shows a diagnostic.
constexpr std::string_view diagnostic_line(Diagnostic d) {
    return d == Diagnostic::uncovered_command ? uncovered_command_message
                                              : uncovered_effect_message;
}

}  // namespace formats
