// UTF-8 and the UTF-16 of the Windows API, for the Windows half of the platform layer alone.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring wide_of(std::string_view utf8);
std::string utf8_of(std::wstring_view wide);

}  // namespace platform
