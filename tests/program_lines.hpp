// The output's names and the problem lines of the real program, as the tests that run it expect
// them.
#pragma once

#include <filesystem>
#include <string>

#include "platform/files.hpp"
#include "program/file_names.hpp"
#include "program/landing_record.hpp"
#include "program/messages.hpp"
#include "tests/process.hpp"

namespace testsupport {

inline const std::filesystem::path output_name = std::filesystem::path(program::output_file);
inline const std::filesystem::path backup_name = std::filesystem::path(program::backup_file);
inline const std::filesystem::path record_name = std::filesystem::path(program::record_file);
inline const std::filesystem::path kept_name = std::filesystem::path(program::kept_folder);

// Records the output and the backup in `folder` as a run would have left them, so that a run
// takes them for what the last run wrote (not edits to keep).
inline void record_as_landed(const std::filesystem::path& folder) {
    platform::ErrorCode error = 0;
    const platform::Folder opened = platform::Folder::open(folder, error);
    program::landing::Record record;
    record.folder = opened.own_identity(error);
    if (const auto id = opened.identity(output_name)) record.output = *id;
    if (const auto id = opened.identity(backup_name)) record.backup = *id;
    const std::string text = program::landing::format_record(record);
    write_file(folder / record_name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A problem line as the program shows it: in the language of this process's environment, which
// the program shares.
inline std::string problem_line(const program::Message& problem) {
    return program::render(program::msg::problem_line(problem), program::user_language());
}

}  // namespace testsupport
