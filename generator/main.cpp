// palette-gen: run in the folder that holds the inputs; writes the generated stage there.
#include <cstdio>
#include <string>
#include <string_view>

#include "generator/console.hpp"
#include "generator/run.hpp"

#ifndef PALETTE_GEN_VERSION
// The build may define this itself. It has to be a string literal, because --version joins it to
// the text around it at compile time.
#define PALETTE_GEN_VERSION "unknown"
#endif

namespace {

constexpr std::string_view usage =
    "usage: palette-gen\n"
    "\n"
    "Run it with no arguments in the folder that holds the base stage, the two template\n"
    "characters, the four template flows and the system table. It writes the generated stage\n"
    "next to them and prints nothing when all went well.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
    generator::prepare_streams();
    // The first option found decides: `--version --help` prints the version alone, and neither
    // option reads an input.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            print(usage);
            return 0;
        }
        if (arg == "--version") {
            print("palette-gen " PALETTE_GEN_VERSION "\n");
            return 0;
        }
    }
    // The folder path is empty here, so the names of the inputs and the output resolve against the
    // current directory.
    const auto problems = generator::run_generation({});
    // Diagnostics still waiting in the stdout buffer go out before the problem lines follow.
    std::fflush(stdout);
    for (const std::string& line : problems) generator::print_error_line("palette-gen: " + line);
    if (problems.empty()) return 0;
    if (generator::owns_its_console()) generator::wait_for_enter("Press Enter to close this window.");
    return 1;
}
