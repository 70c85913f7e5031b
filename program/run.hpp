// The run driver: loads every input from one folder, checks them, generates, and writes the
// output stage. It owns everything it loads for the length of the run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/change_list.hpp"
#include "program/landing.hpp"
#include "program/messages.hpp"

namespace program {

struct RunOptions {
    std::filesystem::path folder;  // where the inputs are; empty for the current folder
    // The user's language, for what is shown before the run ends: the line that it waits for
    // another run, and the message of an input that shrinks while it is mapped (which ends the
    // run at once).
    Language language = Language::english;
    // Whether standard output takes the formats' diagnostic lines.
    bool print_diagnostic_lines = true;
    // Compare with the current output and tell what a run would do, changing no file.
    bool check_only = false;
    // Tell what changed in the game against the old output (for a summary that shows it): the
    // old output's structure is read too, which costs about its size in memory.
    bool tell_changes = false;
};

// How many records of an input carry a command or effect number that the formats do not cover.
struct UncoveredRecords {
    std::u8string_view file;
    std::size_t commands = 0;
    std::size_t effects = 0;
};

// Two templates of the same bytes, where generation wants different ones: most likely one file
// was copied over the other.
struct IdenticalInputs {
    std::u8string_view first;
    std::u8string_view second;  // the later input
};

struct RunReport {
    std::vector<Message> problems;  // empty when the output landed
    // Said whatever the outcome: a workbook under the CSV's name, a table open in a
    // spreadsheet program (whose unsaved edits are not read).
    std::vector<Message> notes;
    std::vector<UncoveredRecords> uncovered;  // the inputs that hold such records, in order
    std::vector<IdenticalInputs> identical;   // each later template that repeats an earlier one
    OutputOutcome outcome = OutputOutcome::written;
    std::size_t stages = 0;                  // the system table's rows
    std::u8string_view table_file;           // the name the system table was read under
    std::optional<std::string> table_sheet;  // the sheet it was read from, UTF-8 (a workbook)
    std::size_t last_slot = 0;               // the last palette slot that generation wrote
    // Whether there was an old output to compare the new one with, and what changed in the game
    // against it.
    bool had_old_output = false;
    generator::Comparison comparison;
    // What the run kept of the user's (or with check_only, would keep), even when it failed; and
    // whether a failure left the backup holding the current output.
    std::vector<Kept> kept;
    bool backup_replaced = false;
};

// Runs the whole generation. When it reports problems, no file was created or changed but the
// copies in `kept` (and the backup, when `backup_replaced` says so).
RunReport run_generation(const RunOptions& options);

}  // namespace program
