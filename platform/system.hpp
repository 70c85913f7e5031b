// What the program asks of the system about itself and its user: the texts of the system's
// error codes and the user's language.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.hpp"

namespace platform {

// Whether the user's language is Japanese: on Windows the user's UI language, elsewhere the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
bool user_language_is_japanese();

// Whether users start programs by dragging a folder onto them (Windows' Explorer), rather than
// from a shell.
bool folders_are_dropped_onto_programs();

// Whether `folder` (empty for the current one) lies under the user's temporary folder, as when
// Explorer runs a program from inside a zip, or an archiver opens files there (Windows; never
// elsewhere).
bool in_temporary_folder(const std::filesystem::path& folder);

// The value of an environment variable as UTF-8, whatever the system's code page; none when it is
// not set.
std::optional<std::string> environment_variable(const char* name);

// A moment as the user's clock showed it.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// A file's modification time (FileIdentity::modified) in the user's time zone.
LocalTime local_time(std::int64_t modified);

// The system's own text for an error, without a final full stop, in the user's language where
// the system has texts in it (Windows); none where it has them in English alone (POSIX).
std::optional<std::string> localized_error_text(ErrorCode error, bool japanese);

// The errors that the program tells apart: it says what each means to the user and what to do,
// and words the system's text itself where that is English alone.
enum class CommonError : std::uint8_t {
    other,
    no_entry,
    access,
    not_permitted,
    read_only_fs,
    no_space,
    quota,
    io,
    is_folder,
    not_folder,
    name_too_long,
    too_many_links,
    too_many_files,
    busy,
    in_use,  // another program holds the file (a sharing violation)
    exists,
    no_memory,
    too_big,
    bad_name,         // a name that the file system does not take
    connection_lost,  // the drive went away: a network drive, a USB stick pulled out
};
CommonError common_error(ErrorCode error);

// The C library's English text for an error.
std::string english_error_text(ErrorCode error);

}  // namespace platform
