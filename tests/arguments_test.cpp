#include "program/arguments.hpp"

#include <gtest/gtest.h>

#include "tests/process.hpp"

using namespace program;
namespace fs = std::filesystem;

TEST(Arguments, OptionsFoldersAndFiles) {
    testsupport::TempFolder tmp;
    const fs::path folder = tmp.path() / fs::path(u8"ゲーム");
    const fs::path other = tmp.path() / "other";
    fs::create_directories(folder);
    fs::create_directories(other);
    testsupport::write_file(folder / "a.cha", {1});
    testsupport::write_file(folder / "b.flw", {1});
    testsupport::write_file(other / "c.flw", {1});
    testsupport::write_file(tmp.path() / "palette-gen-1.0.0-windows-x64.ZIP", {'P', 'K'});
    fs::create_directories(tmp.path() / "unpacked.zip");

    struct Good {
        std::vector<fs::path> args;
        Request::Action action;
        bool verbose;
        fs::path folder;
    };
    using A = Request::Action;
    const std::vector<Good> good = {
        {{}, A::run, false, {}},
        {{"-h"}, A::help, false, {}},
        {{"--help"}, A::help, false, {}},
        {{"/?"}, A::help, false, {}},
        {{"--version"}, A::version, false, {}},
        {{"--version", "--help"}, A::help, false, {}},
        {{"--verbose"}, A::run, true, {}},
        {{folder}, A::run, false, folder},
        {{folder / "a.cha", folder / "b.flw"}, A::run, false, folder},
        {{"--verbose", folder, folder / "a.cha"}, A::run, true, folder},
        // A folder of that name is a folder.
        {{tmp.path() / "unpacked.zip"}, A::run, false, tmp.path() / "unpacked.zip"},
    };
    for (const Good& c : good) {
        SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args.front().string());
        const auto parsed = parse_arguments(c.args);
        ASSERT_TRUE(std::holds_alternative<Request>(parsed));
        const Request& r = std::get<Request>(parsed);
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.verbose, c.verbose);
        EXPECT_EQ(r.folder, c.folder);
    }

    struct Bad {
        std::vector<fs::path> args;
        ArgumentProblem expected;
    };
    using K = ArgumentProblem::Kind;
    const std::vector<Bad> bad = {
        {{"--hlep"}, {K::unknown_option, {"--hlep"}}},
        {{"-x", folder}, {K::unknown_option, {"-x"}}},
        {{folder, "-x"}, {K::unknown_option, {"-x"}}},
        {{folder / "missing.cha"}, {K::path_not_found, {folder / "missing.cha"}}},
        {{folder / "a.cha", other / "c.flw"},
         {K::several_folders, {folder / "a.cha", other / "c.flw"}}},
        {{folder, other}, {K::several_folders, {folder, other}}},
        // The first path stands for the folder, not the last one in it.
        {{folder, folder / "b.flw", other}, {K::several_folders, {folder, other}}},
        // The download dropped onto the program before it was extracted.
        {{tmp.path() / "palette-gen-1.0.0-windows-x64.ZIP"},
         {K::zip_file, {tmp.path() / "palette-gen-1.0.0-windows-x64.ZIP"}}},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.args.front().string());
        const auto parsed = parse_arguments(c.args);
        ASSERT_TRUE(std::holds_alternative<ArgumentProblem>(parsed));
        EXPECT_EQ(std::get<ArgumentProblem>(parsed), c.expected);
    }
}

// The paths dropped onto the check-first batch file, from the command line of the cmd that
// Explorer starts for it: whole, though Explorer quotes only a path that holds a space and cmd
// splits an unquoted one at "&" as it passes %* on.
TEST(Arguments, PathsDroppedOntoTheBatchFileComeWholeFromItsCommandLine) {
    const std::string batch = "C:\\ツール\\palette-gen-1.1.0\\確認だけする.bat";
    const std::string explorer = "C:\\WINDOWS\\system32\\cmd.exe /c \"\"" + batch + "\"";
    struct Case {
        const char* what;
        std::vector<fs::path> args;  // as the batch file passed them on
        std::string line;
        std::optional<std::vector<fs::path>> expected;
    };
    const auto path = [](const char* utf8) {
        return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8)));
    };
    const Case cases[] = {
        {"a folder",
         {"--check", path("C:\\ゲーム")},
         explorer + " C:\\ゲーム\"",
         std::vector<fs::path>{"--check", path("C:\\ゲーム")}},
        {"a folder with a space, quoted",
         {"--check", path("C:\\my games\\翠")},
         explorer + " \"C:\\my games\\翠\"\"",
         std::vector<fs::path>{"--check", path("C:\\my games\\翠")}},
        {"a folder with & and no space, which cmd split",
         {"--check", path("C:\\R&D")},
         explorer + " C:\\R&D\\ゲーム\"",
         std::vector<fs::path>{"--check", path("C:\\R&D\\ゲーム")}},
        {"several, of each kind",
         {"--check", "C:\\a"},
         explorer + " C:\\a&b \"C:\\c d&e\" C:\\f\"",
         std::vector<fs::path>{"--check", "C:\\a&b", "C:\\c d&e", "C:\\f"}},
        {"double-clicked: none", {"--check"}, explorer + " \"", std::vector<fs::path>{"--check"}},
        {"another drive letter's case",
         {"--check", "C:\\a"},
         "C:\\WINDOWS\\system32\\cmd.exe /c \"\"c" + batch.substr(1) + "\" C:\\a&b\"",
         std::vector<fs::path>{"--check", "C:\\a&b"}},
        {"typed in a console",
         {"--check", "C:\\a"},
         "\"C:\\WINDOWS\\system32\\cmd.exe\" ",
         std::nullopt},
        {"started by another batch file",
         {"--check", "C:\\a"},
         "C:\\WINDOWS\\system32\\cmd.exe /c \"\"C:\\other.bat\" C:\\a\"",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dropped_onto_batch(c.args, batch, c.line), c.expected);
    }
    // Not started by the batch file at all.
    EXPECT_EQ(dropped_onto_batch({"C:\\a"}, "", ""), std::nullopt);
}
