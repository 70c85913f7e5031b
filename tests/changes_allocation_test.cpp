// What a run changed, when memory runs out: this test program's operator new fails every
// allocation of a chosen size or more, and the comparison says it could not be made, never
// throwing. (A program of its own, since the replaced operator new serves the whole program.)
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "generator/generate.hpp"
#include "tests/generator_fixture.hpp"

namespace {

// Allocations of this many bytes or more fail.
std::size_t failing_from = std::numeric_limits<std::size_t>::max();

// The allocation, or null.
void* allocate(std::size_t size) noexcept {
    return size >= failing_from ? nullptr : std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using generator::Comparison;

// World 1 of 600 rows, each other world of one: the new table has world 1's first row at its
// end, so that matching world 1 fills a table of 601 × 601 cells (over 700 KB).
std::string table(bool first_row_at_end) {
    std::istringstream lines(synth::table_csv({600, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line + "\n");
    if (first_row_at_end) std::rotate(rows.begin() + 1, rows.begin() + 2, rows.begin() + 601);
    std::string csv;
    for (const std::string& row : rows) csv += row;
    return csv;
}

TEST(ChangesAllocation, MemoryThatRunsOutMakesTheComparisonBeyondItsBounds) {
    synth::InputSet set = synth::input_set({{600, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 704, 110, 19});
    set.table_csv = table(false);
    generator::Inputs old = fixture::load_as_a_run(set);
    ASSERT_EQ(fixture::rendered(generator::generate(old)), std::vector<std::string>{});
    const formats::Stage old_output =
        fixture::stage_from(formats::write_stage(old.base, fixture::ignore_diagnostics));

    set.table_csv = table(true);
    generator::Inputs now = fixture::load_as_a_run(set);
    const auto overwritten = generator::characters_to_overwrite(now);
    ASSERT_EQ(fixture::rendered(generator::generate(now)), std::vector<std::string>{});

    const Comparison compared = generator::compare_outputs(old_output, now, overwritten);
    ASSERT_EQ(compared.outcome, Comparison::Outcome::compared);
    ASSERT_EQ(compared.changes.size(), 1u);
    EXPECT_EQ(compared.changes[0].kind, generator::Change::Kind::moved);

    // The matching's table; then every allocation.
    for (const std::size_t bytes : {std::size_t{512} << 10, std::size_t{1}}) {
        SCOPED_TRACE(bytes);
        failing_from = bytes;
        Comparison beyond;
        EXPECT_NO_THROW(beyond = generator::compare_outputs(old_output, now, overwritten));
        failing_from = std::numeric_limits<std::size_t>::max();
        EXPECT_EQ(beyond.outcome, Comparison::Outcome::beyond_bounds);
        EXPECT_EQ(beyond.changes.size(), 0u);
    }
}

}  // namespace
