/*
 * Checks InputFile against real files that each test creates in its own TempFolder. The tests
 * cover three things: the bytes given by mapping and by a limited read, the kind of fault raised
 * for paths that are not plain files, and whether an open file notices a change at its path.
 * Change checks depend on order: the file is opened first, then altered on disk, then asked.
 * Platform branches exist because Windows and POSIX differ in sharing, fifos and renaming over
 * open files.
 */
#include "program/input_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

using namespace program;
using testsupport::TempFolder;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// Turns the exception from a failed open into a value that can be compared. If the open succeeds,
// the failure is recorded without stopping the test, and cannot_open is returned, a kind no caller
// here expects.
InputFault::Kind fault_of(const fs::path& path) {
    try {
        (void)InputFile::open(path);
    } catch (const InputError& e) {
        return e.fault().kind;
    }
    ADD_FAILURE() << "opened " << path;
    return InputFault::Kind::cannot_open;
}

}  // namespace

TEST(InputFile, MapsAndReadsExactlyTheFileBytes) {
    TempFolder folder;
    std::vector<std::uint8_t> bytes(70000);
    // The cast keeps the value modulo 256, so i = 37 gives 259, stored as 3. Neighbouring bytes
    // differ, which exposes a shifted or partly filled mapping.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    write_file(folder.path() / "whole", bytes);
    write_file(folder.path() / "empty", {});

    const InputFile whole = InputFile::open(folder.path() / "whole");
    EXPECT_EQ(whole.size(), bytes.size());
    MappedBytes mapped = whole.map();
    EXPECT_EQ(std::vector<std::uint8_t>(mapped.bytes().begin(), mapped.bytes().end()), bytes);
    const MappedBytes moved = std::move(mapped);
    EXPECT_EQ(moved.bytes().size(), bytes.size());
    EXPECT_EQ(whole.read(bytes.size()), std::string(bytes.begin(), bytes.end()));
    // The limit is inclusive: 70000 was accepted above, while 69999 must throw and report the
    // file's full size, not the limit.
    try {
        (void)whole.read(bytes.size() - 1);
        FAIL() << "read past the limit";
    } catch (const InputError& e) {
        EXPECT_EQ(e.fault().kind, InputFault::Kind::too_large);
        EXPECT_EQ(e.fault().size, bytes.size());
    }

    // A zero-length mapping is an error in the system calls themselves, so an empty file needs its
    // own case.
    const InputFile empty = InputFile::open(folder.path() / "empty");
    EXPECT_TRUE(empty.map().bytes().empty());
    EXPECT_EQ(empty.read(10), "");
}

TEST(InputFile, TakesOnlyPlainFilesAndNeverBlocks) {
    TempFolder folder;
    EXPECT_EQ(fault_of(folder.path() / "missing"), InputFault::Kind::missing);
    EXPECT_EQ(fault_of(folder.path()), InputFault::Kind::folder);
#ifndef _WIN32
    // Nothing opens this fifo for writing, so an ordinary blocking open for reading would wait
    // indefinitely.
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fault_of(fifo), InputFault::Kind::not_a_file);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(fault_of("/dev/zero"), InputFault::Kind::not_a_file);
    // A link is judged by its target, so it cannot disguise a device as a plain file.
    const fs::path link = folder.path() / "link";
    fs::create_symlink("/dev/zero", link);
    EXPECT_EQ(fault_of(link), InputFault::Kind::not_a_file);
#endif
}

TEST(InputFile, TellsWhenTheFileAtItsNameChanged) {
    TempFolder folder;
    const fs::path path = folder.path() / "input";
    write_file(path, {1, 2, 3});
    const InputFile file = InputFile::open(path);
    EXPECT_FALSE(file.changed());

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
    // The writer must open first: once an InputFile holds the file unshared, this call would fail
    // as above.
    const HANDLE writer =
        CreateFileW(shared.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const InputFile held = InputFile::open(shared);
    EXPECT_FALSE(held.changed());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writer, "\x09", 1, &written, nullptr));
    CloseHandle(writer);
    EXPECT_TRUE(held.changed());
#else
    // Rewritten in place with bytes of the same size, a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        // Mode "r+b" keeps the existing length, so 1, 2, 3 becomes 9, 2, 3; closing flushes the
        // byte before the check.
        std::FILE* f = std::fopen(path.string().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputc(9, f);
        std::fclose(f);
    }
    EXPECT_TRUE(file.changed());
#endif

#ifndef _WIN32
    // Replaced by another file under the same name (as a program that saves by renaming does).
    write_file(folder.path() / "second", {1, 2, 3});
    const InputFile second = InputFile::open(folder.path() / "second");
    // Contents and size match the replaced file, so only the file's identity or times can reveal
    // the swap.
    write_file(folder.path() / "third", {1, 2, 3});
    fs::rename(folder.path() / "third", folder.path() / "second");
    EXPECT_TRUE(second.changed());
#endif
    const InputFile removed = InputFile::open(path);
#ifndef _WIN32
    fs::remove(path);
    EXPECT_TRUE(removed.changed());
#endif
}
