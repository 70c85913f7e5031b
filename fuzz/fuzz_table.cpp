// Loading the system table: never a crash, and a table that loads has consistent sums.
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "table/system_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    table::SystemTable t;
    try {
        t = table::parse_system_table({reinterpret_cast<const char*>(data), size}, "fuzz.csv");
    } catch (const table::TableError& e) {
        fuzz_check(!e.messages().empty() && e.messages().size() <= 51, "one to 51 messages");
        return 0;
    }
    std::int64_t total = 0;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        std::int64_t sum = 0;
        for (const auto& row : t.rows_by_world[w]) {
            fuzz_check(row.name.size() <= table::max_name_bytes, "name fits");
            for (std::int32_t v : row.values) sum += v;
        }
        fuzz_check(sum == t.world_sums[w], "world sum");
        if (w < 9) total += sum;
    }
    fuzz_check(total == t.grand_total, "grand total");
    return 0;
}
