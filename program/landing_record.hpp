// The record of the last landing, one small file beside the output: what the output and the
// backup were when a run left them (so that a later run knows an output edited since, which it
// must not lose), and, while a run lands, the names it is about to change (so that the run after
// a run that was killed knows what each name it left holds). A record that cannot be read is as
// none: the run then falls back on comparing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace program::landing {

// More than a record ever holds: a larger file is not one.
inline constexpr std::size_t record_limit = 4096;

// A name that a landing made, with what it holds.
struct Note {
    enum class Kind : std::uint8_t {
        own,           // a file the run made (the new output): its file, whatever its bytes
        older_backup,  // the backup before the run, set aside under this name: these bytes
    };
    Kind kind = Kind::own;
    std::string unique;  // the temporary name's own part (temporary_name()), ASCII
    platform::FileIdentity identity;
    bool operator==(const Note&) const = default;
};

struct Record {
    platform::FileIdentity folder;  // the folder the record was made in (a copy is elsewhere)
    std::optional<platform::FileIdentity> output;  // the output as the last landing left it
    std::optional<platform::FileIdentity> backup;  // the backup as the last landing left it
    std::vector<Note> notes;                       // of a landing under way
    bool operator==(const Record&) const = default;
};

// The record as text: one line a field, ended by a check of the lines before it.
std::string format_record(const Record& record);
// None when `text` is not a whole record (cut short, edited, of another version).
std::optional<Record> parse_record(std::string_view text);

}  // namespace program::landing
