#include "generator/output_file.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace generator {
namespace {

std::string shown(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

#ifdef _WIN32

// The system's text for an error code, as UTF-8.
std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
        text.pop_back();
    }
    return shown(std::filesystem::path(text));
}

[[noreturn]] void fail(const std::filesystem::path& target, const std::string& what, DWORD code) {
    throw OutputError(shown(target) + ": " + what + ": " + error_text(code));
}

void write_temporary(const std::filesystem::path& temp, const std::filesystem::path& target,
                     std::span<const std::uint8_t> bytes) {
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail(target, "cannot be created", GetLastError());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            const DWORD code = GetLastError();
            CloseHandle(file);
            DeleteFileW(temp.c_str());
            fail(target, "cannot be written", code);
        }
        done += written;
    }
    if (!FlushFileBuffers(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        DeleteFileW(temp.c_str());
        fail(target, "cannot be written", code);
    }
    CloseHandle(file);
}

void replace(const std::filesystem::path& temp, const std::filesystem::path& target) {
    // A stage editor may hold the output open for a moment; retry for about two seconds.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return;
        }
        const DWORD code = GetLastError();
        const bool in_use = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
                            code == ERROR_LOCK_VIOLATION;
        if (in_use && attempt < 20) {
            Sleep(100);
            continue;
        }
        DeleteFileW(temp.c_str());
        if (in_use) {
            throw OutputError(shown(target) +
                              ": is in use by another program (close it there and run again)");
        }
        fail(target, "cannot be replaced", code);
    }
}

#else

[[noreturn]] void fail(const std::filesystem::path& target, const std::string& what, int code) {
    throw OutputError(shown(target) + ": " + what + ": " + std::generic_category().message(code));
}

void write_temporary(const std::filesystem::path& temp, const std::filesystem::path& target,
                     std::span<const std::uint8_t> bytes) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) fail(target, "cannot be created", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            fail(target, "cannot be written", code);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        fail(target, "cannot be written", code);
    }
}

void replace(const std::filesystem::path& temp, const std::filesystem::path& target) {
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        fail(target, "cannot be replaced", code);
    }
}

#endif

}  // namespace

void write_file_atomically(const std::filesystem::path& target,
                           std::span<const std::uint8_t> bytes) {
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored)) {
        throw OutputError(shown(target) + ": is a folder, so the output cannot be written there");
    }
    std::filesystem::path temp = target;
    temp += u8".palette-gen.tmp";
    // A temporary left behind by an interrupted run is ours to replace.
    std::filesystem::remove(temp, ignored);
    write_temporary(temp, target, bytes);
    replace(temp, target);
}

}  // namespace generator
