// Loading the system table: never a crash; a table that fails says why in at most 51 problems,
// and a table that loads has names the stage can hold and consistent sums.
#include <limits>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "table/system_table.hpp"
#include "text/cp932.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    table::SystemTable t;
    try {
        t = table::parse_system_table({reinterpret_cast<const char*>(data), size});
    } catch (const table::TableError& e) {
        const auto& problems = e.problems();
        fuzz_check(!problems.empty() && problems.size() <= 51, "one to 51 problems");
        for (std::size_t i = 0; i < problems.size(); ++i) {
            // A row's problems may be told as one line, so the mark can come before the 51st.
            fuzz_check(problems[i].fault != table::TableFault::too_many_problems ||
                           i + 1 == problems.size(),
                       "too_many_problems only last");
            fuzz_check(problems[i].column <= size + 1 && problems[i].line <= size + 1,
                       "places within the file");
        }
        return 0;
    }
    std::int64_t total = 0;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        std::int64_t sum = 0;
        for (const auto& row : t.rows_by_world[w]) {
            fuzz_check(row.name.size() <= table::max_name_bytes, "name fits");
            fuzz_check(row.name.find('\0') == std::string::npos, "name without a zero byte");
            fuzz_check(!text::cp932::first_invalid(row.name), "name is code page 932");
            std::int64_t row_sum = 0;
            for (std::int32_t v : row.values) row_sum += v;
            fuzz_check(row_sum >= std::numeric_limits<std::int32_t>::min() &&
                           row_sum <= std::numeric_limits<std::int32_t>::max(),
                       "row sum fits");
            sum += row_sum;
        }
        fuzz_check(sum == t.world_sums[w], "world sum");
        if (w < 9) total += sum;
    }
    fuzz_check(total == t.grand_total, "grand total");
    return 0;
}
