#include "generator/mapped_file.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "tests/process.hpp"

using namespace testsupport;

TEST(MappedFile, HoldsExactlyTheFileBytes) {
    TempFolder folder;
    std::vector<std::uint8_t> bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    write_file(folder.path() / "whole", bytes);
    write_file(folder.path() / "empty", {});

    auto whole = generator::MappedFile::map(folder.path() / "whole");
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::vector<std::uint8_t>(whole->bytes().begin(), whole->bytes().end()), bytes);

    // A move hands the mapping over; the moved-from file holds nothing.
    generator::MappedFile moved = std::move(*whole);
    EXPECT_EQ(moved.bytes().size(), bytes.size());
    EXPECT_EQ(moved.bytes()[69999], bytes[69999]);
    EXPECT_TRUE(whole->bytes().empty());

    auto empty = generator::MappedFile::map(folder.path() / "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes().empty());
}

TEST(MappedFile, MissingFileOrFolderMapsToNothing) {
    TempFolder folder;
    EXPECT_FALSE(generator::MappedFile::map(folder.path() / "missing"));
    EXPECT_FALSE(generator::MappedFile::map(folder.path()));
}
