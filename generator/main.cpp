// palette-gen: run in the folder that holds the inputs; writes the generated stage there.
#include <iostream>
#include <string_view>

#include "generator/run.hpp"

#ifndef PALETTE_GEN_VERSION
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

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "palette-gen " PALETTE_GEN_VERSION "\n";
            return 0;
        }
    }
    const auto problems = generator::run_generation({});
    for (const auto& line : problems) std::cerr << "palette-gen: " << line << '\n';
    return problems.empty() ? 0 : 1;
}
