#include "program/arguments.hpp"

#include <string>
#include <system_error>

#include "platform/files.hpp"

namespace program {
namespace {

namespace fs = std::filesystem;

// The folder a path stands for: a folder itself, or the folder that holds a file.
fs::path folder_of(const fs::path& path, bool is_folder) {
    return is_folder ? path : path.parent_path();
}

// Whether a file is a zip file by its name, as Explorer shows it.
bool is_zip(const fs::path& file) {
    std::u8string extension = file.extension().u8string();
    for (char8_t& c : extension) c = c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c + 32) : c;
    return extension == u8".zip";
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same =
        fs::equivalent(a.empty() ? fs::path(".") : a, b.empty() ? fs::path(".") : b, ec);
    return !ec && same;
}

}  // namespace

std::variant<Request, ArgumentProblem> parse_arguments(const std::vector<fs::path>& args) {
    using Kind = ArgumentProblem::Kind;
    Request request;
    bool have_folder = false;
    fs::path first_path;
    for (const fs::path& arg : args) {
        const std::u8string text = arg.u8string();
        if (text == u8"-h" || text == u8"--help" || text == u8"/?") {
            request.action = Request::Action::help;
            continue;
        }
        if (text == u8"--version") {
            if (request.action == Request::Action::run) request.action = Request::Action::version;
            continue;
        }
        if (text == u8"--verbose") {
            request.verbose = true;
            continue;
        }
        if (text == u8"--check") {
            request.check = true;
            continue;
        }
        if (text.starts_with(u8"-")) return ArgumentProblem{Kind::unknown_option, {arg}};
        const platform::PathKind kind = platform::kind_of_path(arg);
        if (kind == platform::PathKind::missing)
            return ArgumentProblem{Kind::path_not_found, {arg}};
        if (kind == platform::PathKind::file && is_zip(arg))
            return ArgumentProblem{Kind::zip_file, {arg}};
        const fs::path folder = folder_of(arg, kind == platform::PathKind::folder);
        if (have_folder && !same_folder(folder, request.folder))
            return ArgumentProblem{Kind::several_folders, {first_path, arg}};
        if (!have_folder) {
            request.folder = folder;
            first_path = arg;
            have_folder = true;
        }
    }
    return request;
}

}  // namespace program
