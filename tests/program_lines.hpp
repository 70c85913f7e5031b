// The output's names and the problem lines of the real program, as the tests that run it expect
// them.
#pragma once

#include <filesystem>
#include <string>

#include "program/file_names.hpp"
#include "program/messages.hpp"

namespace testsupport {

inline const std::filesystem::path output_name = std::filesystem::path(program::output_file);
inline const std::filesystem::path backup_name = std::filesystem::path(program::backup_file);

// A problem line as the program shows it: in the language of this process's environment, which
// the program shares.
inline std::string problem_line(const program::Message& problem) {
    return program::render(program::msg::problem_line(problem), program::user_language());
}

}  // namespace testsupport
