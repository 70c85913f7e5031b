// The problems that the libraries and the run find, as messages of the catalogue: what each
// value means to the user, in the user's terms (spreadsheet rows and column letters, plain words
// before byte offsets).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/format_error.hpp"
#include "generator/generate.hpp"
#include "platform/files.hpp"
#include "program/arguments.hpp"
#include "program/file_lookup.hpp"
#include "program/file_names.hpp"
#include "program/landing.hpp"
#include "program/messages.hpp"
#include "table/system_table.hpp"

namespace program {

// The folder as the user finds it: its whole path, without a trailing separator.
Path shown_folder(const std::filesystem::path& folder);
// The folder's own name, as Explorer shows it: the last part of its whole path (the whole path
// for the root of a drive).
FileName folder_name(const std::filesystem::path& folder);

// Arguments that cannot be taken; `dropped` when they are what was dragged and dropped onto the
// program.
Message argument_problem(const ArgumentProblem& problem, bool dropped);

// An input that could not be taken; `lookup` tells the near misses of a missing one.
Message input_problem(const platform::FileFault& fault, std::u8string_view name,
                      const Lookup& lookup, const std::filesystem::path& folder);

// The output that could not be written in `folder`.
Message output_problem(const OutputFault& fault, const std::filesystem::path& folder);

// The folder that cannot be opened.
Message folder_problem(const std::filesystem::path& folder, platform::ErrorCode error);

// A binary input that does not read as its kind. `looks_like` is the kind it reads as instead,
// when it does.
Message format_problem(const formats::FormatError& error, std::u8string_view name, FileKind kind,
                       std::optional<FileKind> looks_like);

// A problem of the system table.
Message table_problem(const table::TableProblem& problem, std::u8string_view name);

// An input without the shape that generation needs.
Message shape_problem(const generator::ShapeProblem& problem);
// Every one of them, in order; the worlds without rows, when there are several, in one message
// that names them all. `table_name` is the name the system table was read under.
std::vector<Message> shape_problems(const std::vector<generator::ShapeProblem>& problems,
                                    std::u8string_view table_name);

// The warning that two templates hold the same bytes, `second` the later one.
Message identical_inputs_warning(std::u8string_view first, std::u8string_view second);

}  // namespace program
