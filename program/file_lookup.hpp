// Finding an input by its fixed name in a folder, as users save and unpack files: the exact name,
// or else the one file whose name differs only in how its kana are composed (some archivers
// write voiced kana as a kana and a combining mark). Files whose names come close (full-width
// brackets or underscore, an extra extension, other letter case) are named to the user.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace program {

struct Lookup {
    std::filesystem::path name;                      // the name to open in the folder
    std::vector<std::filesystem::path> near_misses;  // names in the folder that come close
};

// The name to open for `name` in `folder` (the exact name when no other file takes its place),
// and, for the message when it is missing, the names that come close.
Lookup find_input(const platform::Folder& folder, std::u8string_view name);

// `name` with its kana composed, full-width ASCII forms made ASCII and ASCII letters made small:
// two names that fold alike come close.
std::u32string folded_name(std::u32string_view name);
// `name` with its kana composed and nothing else changed.
std::u32string composed_name(std::u32string_view name);

}  // namespace program
