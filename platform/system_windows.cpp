#include <windows.h>

#include "platform/system.hpp"
#include "platform/windows_text.hpp"

namespace platform {

bool user_language_is_japanese() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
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
