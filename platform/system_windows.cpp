#include <windows.h>

#include <utility>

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

namespace {

// The system's errors that the program words itself, each with its kind.
constexpr std::pair<DWORD, CommonError> common_errors[] = {
    {ERROR_FILE_NOT_FOUND, CommonError::no_entry},
    {ERROR_PATH_NOT_FOUND, CommonError::no_entry},
    {ERROR_ACCESS_DENIED, CommonError::access},
    {ERROR_INVALID_ACCESS, CommonError::access},
    {ERROR_PRIVILEGE_NOT_HELD, CommonError::not_permitted},
    {ERROR_WRITE_PROTECT, CommonError::read_only_fs},
    {ERROR_DISK_FULL, CommonError::no_space},
    {ERROR_HANDLE_DISK_FULL, CommonError::no_space},
    {ERROR_CRC, CommonError::io},
    {ERROR_SEEK, CommonError::io},
    {ERROR_SECTOR_NOT_FOUND, CommonError::io},
    {ERROR_WRITE_FAULT, CommonError::io},
    {ERROR_READ_FAULT, CommonError::io},
    {ERROR_GEN_FAILURE, CommonError::io},
    {ERROR_IO_DEVICE, CommonError::io},
    {ERROR_DIRECTORY, CommonError::not_folder},
    {ERROR_FILENAME_EXCED_RANGE, CommonError::name_too_long},
    {ERROR_TOO_MANY_OPEN_FILES, CommonError::too_many_files},
    {ERROR_BUSY, CommonError::busy},
    {ERROR_SHARING_VIOLATION, CommonError::in_use},
    {ERROR_LOCK_VIOLATION, CommonError::in_use},
    {ERROR_USER_MAPPED_FILE, CommonError::in_use},
    {ERROR_FILE_EXISTS, CommonError::exists},
    {ERROR_ALREADY_EXISTS, CommonError::exists},
    {ERROR_NOT_ENOUGH_MEMORY, CommonError::no_memory},
    {ERROR_OUTOFMEMORY, CommonError::no_memory},
    {ERROR_FILE_TOO_LARGE, CommonError::too_big},
    {ERROR_INVALID_NAME, CommonError::bad_name},
    {ERROR_BAD_PATHNAME, CommonError::bad_name},
    {ERROR_NOT_READY, CommonError::connection_lost},
    {ERROR_REM_NOT_LIST, CommonError::connection_lost},
    {ERROR_BAD_NETPATH, CommonError::connection_lost},
    {ERROR_NETWORK_BUSY, CommonError::connection_lost},
    {ERROR_DEV_NOT_EXIST, CommonError::connection_lost},
    {ERROR_UNEXP_NET_ERR, CommonError::connection_lost},
    {ERROR_NETNAME_DELETED, CommonError::connection_lost},
    {ERROR_BAD_NET_NAME, CommonError::connection_lost},
    {ERROR_NO_NET_OR_BAD_PATH, CommonError::connection_lost},
    {ERROR_NETWORK_UNREACHABLE, CommonError::connection_lost},
    {ERROR_HOST_UNREACHABLE, CommonError::connection_lost},
    {ERROR_CONNECTION_ABORTED, CommonError::connection_lost},
    {ERROR_DEVICE_NOT_CONNECTED, CommonError::connection_lost},
};

}  // namespace

CommonError common_error(ErrorCode error) {
    for (const auto& [code, kind] : common_errors) {
        if (code == error) return kind;
    }
    return CommonError::other;
}

std::string english_error_text(ErrorCode) { return "error"; }

}  // namespace platform
