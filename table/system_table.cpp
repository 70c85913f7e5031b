#include "table/system_table.hpp"

#include "table/csv_rows.hpp"
#include "table/row_grammar.hpp"
#include "table/workbook_rows.hpp"

namespace table {

SystemTable parse_system_table(std::string_view bytes) {
    RowGrammar grammar;
    const bool complete = read_csv_rows(bytes, grammar);
    return std::move(grammar).finish(complete);
}

LoadedTable load_workbook_table(std::string_view bytes) {
    if (bytes.size() > max_table_bytes) {
        throw TableError(
            {problem(TableFault::too_large, 0, 0, {}, static_cast<std::int64_t>(bytes.size()))});
    }
    RowGrammar grammar;
    bool complete = true;
    SheetSource sheet = read_workbook_rows(bytes, grammar, complete);
    return {std::move(grammar).finish(complete), std::move(sheet)};
}

LoadedTable load_system_table(std::string_view bytes) {
    if (workbook::starts_as_zip(bytes) || workbook::starts_as_compound_file(bytes))
        return load_workbook_table(bytes);
    return {parse_system_table(bytes), std::nullopt};
}

}  // namespace table
