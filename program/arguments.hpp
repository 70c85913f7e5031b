// The command line: palette-gen [FOLDER | FILE...], as typed or as Explorer passes the files
// and folders dropped onto the program.
#pragma once

#include <filesystem>
#include <variant>
#include <vector>

#include "program/messages.hpp"

namespace program {

struct Request {
    enum class Action { run, help, version };
    Action action = Action::run;
    bool verbose = false;
    std::filesystem::path folder;  // where the run works; empty for the current folder
};

// The request, or the message that says why the arguments cannot be taken (exit code 2).
std::variant<Request, Message> parse_arguments(const std::vector<std::filesystem::path>& args);

}  // namespace program
