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

bool is_option(const fs::path& arg) {
    const std::u8string text = arg.u8string();
    return text.starts_with(u8"-") || text == u8"/?";
}

// ASCII letters small, as Windows compares names (a drive letter may come either way).
std::string small_letters(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return out;
}

fs::path path_of(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::optional<std::vector<fs::path>> dropped_onto_batch(const std::vector<fs::path>& args,
                                                        std::string_view batch,
                                                        std::string_view batch_line) {
    if (batch.empty()) return std::nullopt;
    const std::string quoted = "\"" + std::string(batch) + "\"";
    const std::size_t at = small_letters(batch_line).find(small_letters(quoted));
    // Not started so: from a console, by another batch file.
    if (at == std::string_view::npos || at < 2 || batch_line.substr(at - 2, 2) != " \"")
        return std::nullopt;
    std::string_view tail = batch_line.substr(at + quoted.size());
    if (!tail.empty() && tail.back() == '"') tail.remove_suffix(1);  // cmd's own quote
    std::vector<fs::path> given;
    for (const fs::path& arg : args)
        if (is_option(arg)) given.push_back(arg);
    for (std::size_t i = 0; i < tail.size();) {
        if (tail[i] == ' ') {
            ++i;
            continue;
        }
        const bool quoted_path = tail[i] == '"';
        const std::size_t begin = quoted_path ? i + 1 : i;
        std::size_t end = tail.find(quoted_path ? '"' : ' ', begin);
        if (end == std::string_view::npos) end = tail.size();
        given.push_back(path_of(tail.substr(begin, end - begin)));
        i = end + 1;
    }
    return given;
}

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
