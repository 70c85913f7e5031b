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

CommonError common_error(ErrorCode) { return CommonError::other; }

std::string english_error_text(ErrorCode) { return "error"; }

}  // namespace platform
