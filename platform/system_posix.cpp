#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/system.hpp"

namespace platform {

bool user_language_is_japanese() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

bool folders_are_dropped_onto_programs() { return false; }

bool in_temporary_folder(const std::filesystem::path&) { return false; }

std::optional<std::string> localized_error_text(ErrorCode, bool) { return std::nullopt; }

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

LocalTime local_time(std::int64_t modified) {
    const auto seconds = static_cast<time_t>(modified / 1'000'000'000);
    struct tm t {};
    if (!::localtime_r(&seconds, &t)) return {};
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

CommonError common_error(ErrorCode error) {
    switch (static_cast<int>(error)) {
        case ENOENT:
            return CommonError::no_entry;
        case EACCES:
            return CommonError::access;
        case EPERM:
            return CommonError::not_permitted;
        case EROFS:
            return CommonError::read_only_fs;
        case ENOSPC:
            return CommonError::no_space;
        case EDQUOT:
            return CommonError::quota;
        case EIO:
            return CommonError::io;
        case EISDIR:
            return CommonError::is_folder;
        case ENOTDIR:
            return CommonError::not_folder;
        case ENAMETOOLONG:
            return CommonError::name_too_long;
        case ELOOP:
            return CommonError::too_many_links;
        case EMFILE:
        case ENFILE:
            return CommonError::too_many_files;
        case EBUSY:
            return CommonError::busy;
        case ETXTBSY:
            return CommonError::in_use;
        case EILSEQ:
            return CommonError::bad_name;
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ECONNABORTED:
        case ECONNRESET:
        case ENOTCONN:
        case ESTALE:
        case ENODEV:
        case ENXIO:
            return CommonError::connection_lost;
        case EEXIST:
            return CommonError::exists;
        case ENOMEM:
            return CommonError::no_memory;
        case EFBIG:
            return CommonError::too_big;
        default:
            return CommonError::other;
    }
}

std::string english_error_text(ErrorCode error) { return std::strerror(static_cast<int>(error)); }

}  // namespace platform
