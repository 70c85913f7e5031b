/*
 * Writes the output under a temporary name beside the target and renames it into place at the end.
 * write_file_atomically creates a TempFile, lets the producer push chunks into its write, then
 * calls commit, which closes the file before renaming it. A failing step throws an OutputError,
 * and unwinding runs the TempFile destructor, which deletes the temporary as long as renamed_ is
 * false. The Windows and POSIX variants of TempFile offer the same operations, so the function at
 * the end serves both.
 */
#include "generator/output_file.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "generator/input_files.hpp"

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

#ifdef _WIN32

// The system's text for an error code, as UTF-8.
std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buffer`, hence
    // the cast; LocalFree gives it back. A length of 0 means there is no text, and the bare number
    // is used.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer) LocalFree(buffer);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
        text.pop_back();
    }
    return shown(std::filesystem::path(text));
}

// The message names the target even when it was the temporary that failed.
[[noreturn]] void fail(const std::filesystem::path& target, const std::string& what, DWORD code) {
    throw OutputError(shown(target) + ": " + what + ": " + error_text(code));
}

// The temporary file; removed unless it was renamed over the target.
class TempFile {
  public:
    TempFile(std::filesystem::path temp, std::filesystem::path target)
        : temp_(std::move(temp)), target_(std::move(target)) {
        // CREATE_NEW fails if the name exists. The constructor then throws, so the destructor does
        // not run and a file that this object did not create is not deleted.
        file_ = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) fail(target_, "cannot be created", GetLastError());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        // The handle has no sharing, so it must be closed before the file can be deleted.
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (!renamed_) DeleteFileW(temp_.c_str());
    }

    void write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            // WriteFile takes a 32-bit count, so at most 1 GiB goes out per call: 2.5 GiB is
            // written as 1, 1 and 0.5.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr) || written == 0) {
                fail(target_, "cannot be written", GetLastError());
            }
            bytes = bytes.subspan(written);
        }
    }

    void commit() {
        // The rename would fail while this handle is open. Marking it invalid keeps the destructor
        // from closing it twice.
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        // A stage editor may hold the output open for a moment; retry for about two seconds.
        for (int attempt = 0;; ++attempt) {
            if (MoveFileExW(temp_.c_str(), target_.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                renamed_ = true;
                return;
            }
            const DWORD code = GetLastError();
            const bool in_use = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
                                code == ERROR_LOCK_VIOLATION;
            // Attempts 0 to 19 each sleep 100 ms before the next, so the 21st try is the last.
            // Other errors fail at once.
            if (in_use && attempt < 20) {
                Sleep(100);
                continue;
            }
            if (in_use) {
                throw OutputError(shown(target_) +
                                  ": is in use by another program (close it there and run again)");
            }
            fail(target_, "cannot be replaced", code);
        }
    }

  private:
    std::filesystem::path temp_, target_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool renamed_ = false;
};

#else

[[noreturn]] void fail(const std::filesystem::path& target, const std::string& what, int code) {
    throw OutputError(shown(target) + ": " + what + ": " + std::generic_category().message(code));
}

// The temporary file; removed unless it was renamed over the target.
class TempFile {
  public:
    TempFile(std::filesystem::path temp, std::filesystem::path target)
        : temp_(std::move(temp)), target_(std::move(target)) {
        // O_EXCL refuses an existing name, and the umask narrows the 0666 permissions.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) fail(target_, "cannot be created", errno);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_) ::unlink(temp_.c_str());
    }

    void write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            // A signal arrived before a byte was written; the same bytes are tried again.
            if (n < 0 && errno == EINTR) continue;
            // A return of 0 sets no errno, so EIO stands in for it and the loop cannot spin
            // forever.
            if (n <= 0) fail(target_, "cannot be written", n < 0 ? errno : EIO);
            // A write may be partial: if 4 of 10 bytes went out, the next round starts at the
            // fifth.
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
    }

    void commit() {
        // close can report a write error that came late, so it is checked before the target is
        // replaced. The descriptor is given up even on failure, hence the -1.
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) fail(target_, "cannot be written", errno);
        // rename replaces an existing target in one step, even while other programs have it open,
        // so no retry is needed.
        if (std::rename(temp_.c_str(), target_.c_str()) != 0)
            fail(target_, "cannot be replaced", errno);
        renamed_ = true;
    }

  private:
    std::filesystem::path temp_, target_;
    int fd_ = -1;
    bool renamed_ = false;
};

#endif

}  // namespace

void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(const ChunkSink&)>& produce) {
    // When the folder test itself fails it yields false, and creating or renaming the file then
    // reports the cause.
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored)) {
        throw OutputError(shown(target) + ": is a folder, so the output cannot be written there");
    }
    std::filesystem::path temp = target;
    // This extends the file name and not the path, so the temporary shares the target's folder and
    // the rename stays on one volume.
    temp += u8".palette-gen.tmp";
    // A temporary left behind by an interrupted run is ours to replace.
    std::filesystem::remove(temp, ignored);
    // If the old temporary could not be removed, creation fails here and reports it. The object
    // exists before produce runs, so an exception from there also cleans up.
    TempFile file(temp, target);
    produce([&](std::span<const std::uint8_t> chunk) { file.write(chunk); });
    file.commit();
}

}  // namespace generator
