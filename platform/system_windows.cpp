#include <windows.h>

#include "platform/system.hpp"
#include "platform/windows_text.hpp"

namespace platform {

bool user_language_is_japanese() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

bool folders_are_dropped_onto_programs() { return true; }

namespace {

// A path whole and in its long form (the temporary folder may be given in 8.3 form), in capitals,
// ending in a separator.
std::wstring comparable(const std::wstring& path) {
    std::wstring whole(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    whole.resize(
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr));
    std::wstring long_form(GetLongPathNameW(whole.c_str(), nullptr, 0), L'\0');
    const DWORD n =
        GetLongPathNameW(whole.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
    long_form.resize(n);
    if (n == 0) long_form = whole;
    if (!long_form.empty()) {
        CharUpperBuffW(long_form.data(), static_cast<DWORD>(long_form.size()));
        if (long_form.back() != L'\\') long_form += L'\\';
    }
    return long_form;
}

}  // namespace

bool in_temporary_folder(const std::filesystem::path& folder) {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD n = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (n == 0 || n > temp.size()) return false;
    temp.resize(n);
    const std::wstring under = comparable(folder.empty() ? L"." : folder.native());
    const std::wstring top = comparable(temp);
    return !top.empty() && under.starts_with(top);
}

std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = wide_of(name);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
    return utf8_of(value);
}

LocalTime local_time(std::int64_t modified) {
    FILETIME utc{static_cast<DWORD>(modified), static_cast<DWORD>(modified >> 32)};
    FILETIME local{};
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return {};
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// The system's text in the wanted language, else in the system's own; "error" when it has none.
std::optional<std::string> localized_error_text(ErrorCode error, bool japanese) {
    const LANGID wanted = japanese ? MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)
                                   : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    for (const LANGID id : {wanted, LANGID{0}}) {
        wchar_t* buffer = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, id, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        if (length == 0) continue;
        std::wstring text(buffer, length);
        LocalFree(buffer);
        while (!text.empty() &&
               (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' ||
                text.back() == L'。' || text.back() == L' ')) {
            text.pop_back();
        }
        return utf8_of(text);
    }
    return std::string("error");
}

CommonError common_error(ErrorCode error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return CommonError::no_entry;
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_ACCESS:
            return CommonError::access;
        case ERROR_PRIVILEGE_NOT_HELD:
            return CommonError::not_permitted;
        case ERROR_WRITE_PROTECT:
            return CommonError::read_only_fs;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return CommonError::no_space;
        case ERROR_CRC:
        case ERROR_SEEK:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
            return CommonError::io;
        case ERROR_DIRECTORY:
            return CommonError::not_folder;
        case ERROR_FILENAME_EXCED_RANGE:
            return CommonError::name_too_long;
        case ERROR_TOO_MANY_OPEN_FILES:
            return CommonError::too_many_files;
        case ERROR_BUSY:
            return CommonError::busy;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return CommonError::in_use;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return CommonError::exists;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return CommonError::no_memory;
        case ERROR_FILE_TOO_LARGE:
            return CommonError::too_big;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return CommonError::bad_name;
        case ERROR_NOT_READY:
        case ERROR_REM_NOT_LIST:
        case ERROR_BAD_NETPATH:
        case ERROR_NETWORK_BUSY:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_NETNAME_DELETED:
        case ERROR_BAD_NET_NAME:
        case ERROR_NO_NET_OR_BAD_PATH:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
        case ERROR_CONNECTION_ABORTED:
        case ERROR_DEVICE_NOT_CONNECTED:
            return CommonError::connection_lost;
        default:
            return CommonError::other;
    }
}

std::string english_error_text(ErrorCode) { return "error"; }

}  // namespace platform
