// The command line: palette-gen [FOLDER | FILE...], as typed or as Explorer passes the files
// and folders dropped onto the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace program {

struct Request {
    enum class Action { run, help, version };
    Action action = Action::run;
    bool verbose = false;
    bool check = false;            // tell what a run would do, changing no file
    std::filesystem::path folder;  // where the run works; empty for the current folder
};

// Why the arguments cannot be taken (exit code 2).
struct ArgumentProblem {
    enum class Kind {
        unknown_option,   // an argument that starts with "-" and is no option
        path_not_found,   // a path that is not there
        several_folders,  // a path in another folder than the first path's
        zip_file,         // a zip file (the download dropped onto the program, not extracted)
    };
    Kind kind;
    // The arguments at fault, as given: the one, or for several folders the first path and the
    // one in another folder.
    std::vector<std::filesystem::path> arguments;
    bool operator==(const ArgumentProblem&) const = default;
};

// The request, or why the arguments cannot be taken.
std::variant<Request, ArgumentProblem> parse_arguments(
    const std::vector<std::filesystem::path>& args);

// The arguments as the user gave them when the check-first batch file (check-first.bat, at
// `batch`) passed them on, started by Explorer with files dropped onto it: its cmd's command line
// `batch_line` ("cmd /c ""<batch>" <paths>"") holds the dropped paths whole, where Explorer quotes
// a path only when it holds a space, so that cmd split one that holds "&" as it passed them on.
// The options stay as given. None when it was not started so (from a console, say).
std::optional<std::vector<std::filesystem::path>> dropped_onto_batch(
    const std::vector<std::filesystem::path>& args, std::string_view batch,
    std::string_view batch_line);

}  // namespace program
