#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

using namespace platform;
using testsupport::TempFolder;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

FileIdentity identity_of(const File& file) {
    ErrorCode error = 0;
    const FileIdentity id = file.identity(error);
    EXPECT_EQ(error, 0u);
    return id;
}

// The file at `path` opened as an input, through its folder, and why it cannot be.
File open_input(const fs::path& path, FileFault& fault) {
    ErrorCode error = 0;
    const Folder folder = Folder::open(path.parent_path(), error);
    EXPECT_EQ(error, 0u) << path;
    return folder.open_input(path.filename(), fault);
}
File open_input(const fs::path& path) {
    FileFault fault;
    File file = open_input(path, fault);
    EXPECT_FALSE(fault) << path;
    return file;
}

FileFault::Kind fault_of(const fs::path& path) {
    FileFault fault;
    const File file = open_input(path, fault);
    EXPECT_FALSE(file.is_open()) << "opened " << path;
    return fault.kind;
}

// What reading up to `limit` bytes gives, or why it cannot.
std::string read_up_to(const File& file, std::size_t limit, FileFault& fault) {
    return file.read_up_to(limit, fault);
}

// Whether the file at `path` is not the one `identity` was taken of, as a run asks of its
// inputs before it lands.
bool changed(const fs::path& path, const FileIdentity& identity) {
    ErrorCode error = 0;
    const Folder folder = Folder::open(path.parent_path(), error);
    return folder.identity(path.filename()) != identity;
}

}  // namespace

TEST(Files, MapsAndReadsExactlyTheFileBytes) {
    TempFolder folder;
    std::vector<std::uint8_t> bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    write_file(folder.path() / "whole", bytes);
    write_file(folder.path() / "empty", {});

    const File whole = open_input(folder.path() / "whole");
    EXPECT_EQ(identity_of(whole).size, bytes.size());
    FileFault fault;
    Mapping mapped = whole.map(bytes.size(), fault);
    EXPECT_FALSE(fault);
    EXPECT_EQ(std::vector<std::uint8_t>(mapped.bytes().begin(), mapped.bytes().end()), bytes);
    const Mapping moved = std::move(mapped);
    EXPECT_EQ(moved.bytes().size(), bytes.size());
    EXPECT_EQ(read_up_to(whole, bytes.size(), fault), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(fault);
    std::vector<std::uint8_t> middle(1000);
    EXPECT_EQ(whole.read_at(30000, middle), 0u);
    EXPECT_TRUE(std::equal(middle.begin(), middle.end(), bytes.begin() + 30000));
    EXPECT_EQ(whole.read_at(bytes.size() - 10, middle), end_of_file);
    EXPECT_EQ(read_up_to(whole, bytes.size() - 1, fault), "") << "read past the limit";
    EXPECT_EQ(fault.kind, FileFault::Kind::too_large);
    EXPECT_EQ(fault.size, bytes.size());

    const File empty = open_input(folder.path() / "empty");
    EXPECT_TRUE(empty.map(0, fault).bytes().empty());
    EXPECT_FALSE(fault);
    EXPECT_EQ(read_up_to(empty, 10, fault), "");
    EXPECT_FALSE(fault);
}

TEST(Files, TakesOnlyPlainFilesAndNeverBlocks) {
    TempFolder folder;
    EXPECT_EQ(fault_of(folder.path() / "missing"), FileFault::Kind::missing);
    EXPECT_EQ(fault_of(folder.path()), FileFault::Kind::folder);
#ifndef _WIN32
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fault_of(fifo), FileFault::Kind::not_a_file);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(fault_of("/dev/zero"), FileFault::Kind::not_a_file);
    const fs::path link = folder.path() / "link";
    fs::create_symlink("/dev/zero", link);
    EXPECT_EQ(fault_of(link), FileFault::Kind::not_a_file);
#endif
}

TEST(Files, TellsWhenTheFileAtItsNameChanged) {
    TempFolder folder;
    const fs::path path = folder.path() / "input";
    write_file(path, {1, 2, 3});
    const File file = open_input(path);
    const FileIdentity opened = identity_of(file);
    EXPECT_FALSE(changed(path, opened));

#ifdef _WIN32
    // Held without write sharing: no other program can rewrite it while the run reads it.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A program that keeps its file open for writing makes the run share it; a write by that
    // program, of bytes of the same size a moment later, shows.
    const fs::path shared = folder.path() / "shared";
    write_file(shared, {1, 2, 3});
    const HANDLE writer =
        CreateFileW(shared.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const File held = open_input(shared);
    const FileIdentity held_opened = identity_of(held);
    EXPECT_FALSE(changed(shared, held_opened));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writer, "\x09", 1, &written, nullptr));
    CloseHandle(writer);
    EXPECT_TRUE(changed(shared, held_opened));
#else
    // Rewritten in place with bytes of the same size, a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::FILE* f = std::fopen(path.string().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputc(9, f);
        std::fclose(f);
    }
    EXPECT_TRUE(changed(path, opened));
#endif

#ifndef _WIN32
    // Replaced by another file under the same name (as a program that saves by renaming does).
    write_file(folder.path() / "second", {1, 2, 3});
    const File second = open_input(folder.path() / "second");
    const FileIdentity second_opened = identity_of(second);
    write_file(folder.path() / "third", {1, 2, 3});
    fs::rename(folder.path() / "third", folder.path() / "second");
    EXPECT_TRUE(changed(folder.path() / "second", second_opened));
#endif
#ifndef _WIN32
    const File removed = open_input(path);
    const FileIdentity removed_opened = identity_of(removed);
    fs::remove(path);
    EXPECT_TRUE(changed(path, removed_opened));
#endif
}
