// Finding an input by its fixed name in a folder, as users save and unpack files: the exact name,
// or else the one file whose name differs only in how its kana are composed (some archivers
// write voiced kana as a kana and a combining mark). Files whose names come close are named to
// the user with the differences found: full-width forms, letter case, what copying or
// downloading adds, a space before the extension, an extra extension, a one-character slip of
// the extension, a table saved as text. The lock files that spreadsheet programs keep beside an
// open file are never taken for an input nor named as coming close.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace program {

// How a file's name differs from an input's.
struct NameDifference {
    enum class Kind : std::uint8_t {
        separate_voiced_marks,   // voiced kana written as a kana and a combining mark
        full_width_brackets,     // （ ） in place of ( )
        full_width_underscore,   // ＿ in place of _
        full_width_other,        // other full-width forms of ASCII characters, `text`
        letter_case,             // ASCII letters of the other case
        copy_mark,               // what a copy or a download adds before the extension, `text`
        space_before_extension,  // a space before the extension
        extra_extension,         // an extension after the input's own, `text` (".txt")
        text_extension,          // ".txt" in place of the table's ".csv"
        unicode_text,            // .txt for .csv, and the file is UTF-16: the table saved as
                                 // Unicode text
        extension_slip,          // one character of the extension added, left out, changed or
                                 // swapped with the next: `text` is the extension as found
    };
    Kind kind;
    std::u8string text;
    bool operator==(const NameDifference&) const = default;
};

struct NearMiss {
    std::filesystem::path name;
    std::vector<NameDifference> differences;  // at least one, in the order of their kinds
    std::u8string wanted = {};  // the name it comes close to, when not the input's own
    bool operator==(const NearMiss&) const = default;
};

struct Lookup {
    std::filesystem::path name;         // the name to open in the folder
    std::vector<NearMiss> near_misses;  // names in the folder that come close, in name order
};

// The name to open for `name` in `folder` (the exact name when no other file takes its place),
// and, for the message when it is missing, the names that come close.
Lookup find_input(const platform::Folder& folder, std::u8string_view name);

// How `found` differs from the input's name `wanted` (both with their kana composed), when it
// comes close; none when it does not. A ".txt" in place of ".csv" is text_extension: whether the
// file is Unicode text, only its bytes tell.
std::optional<std::vector<NameDifference>> name_differences(std::u32string_view wanted,
                                                            std::u32string_view found);

// Whether `name` is a lock file that a spreadsheet program keeps beside the file `of` while it is
// open: Excel's "~$" before the name (or before all but its first one or two characters),
// LibreOffice's ".~lock." before it and "#" after.
bool is_lock_file(std::u32string_view name, std::u32string_view of);
bool is_any_lock_file(std::u32string_view name);

// The system table's files in the folder: each of its names under which a file stands, the
// names to open in the order of system_table_files; the lock files of any of them that are
// there; and, when none is there, the near misses of them all (each naming the name it is near).
struct TableLookup {
    struct Found {
        std::u8string_view name;      // one of system_table_files
        std::filesystem::path found;  // the name to open
    };
    std::vector<Found> files;
    std::vector<std::u8string_view> open_in_spreadsheet;  // the names whose lock files are there
    Lookup missing;                                       // of the CSV's name
};
TableLookup find_table(const platform::Folder& folder);
// A folder right inside `folder` (opened from `path`) that holds files of at least `least` of
// `names`: the one holding the most, the first by name among equals; never `passed_over`. The
// game's folder, when the folder that holds it was dropped onto the program.
struct FolderInside {
    std::filesystem::path name;
    std::size_t files = 0;
};
std::optional<FolderInside> folder_holding(const platform::Folder& folder,
                                           const std::filesystem::path& path,
                                           std::span<const std::u8string_view> names,
                                           std::size_t least,
                                           const std::filesystem::path& passed_over);

// `name` with full-width ASCII forms made ASCII and ASCII letters made small, each code point
// for one: names that fold alike differ in width and case alone.
std::u32string folded_name(std::u32string_view name);
// `name` with its kana composed and nothing else changed.
std::u32string composed_name(std::u32string_view name);

}  // namespace program
