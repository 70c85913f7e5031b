#include "table/system_table.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

namespace table {
namespace {

constexpr std::size_t max_reported = 50;
constexpr std::size_t fields_per_row = 9;

// Collects problems as "FILE:LINE:COLUMN: message" lines, up to a limit.
class Problems {
  public:
    explicit Problems(std::string_view file_name) : file_(file_name) {}

    void add(std::size_t line, std::size_t column, const std::string& message) {
        add_line(file_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                 message);
    }
    void add(const std::string& message) { add_line(file_ + ": " + message); }
    bool full() const { return lines_.size() >= max_reported; }
    void throw_if_any() {
        if (lines_.empty()) return;
        if (full())
            lines_.push_back(file_ + ": stopped after " + std::to_string(max_reported) +
                             " problems; mend these and load the table again");
        throw TableError(std::move(lines_));
    }

  private:
    void add_line(std::string line) {
        if (!full()) lines_.push_back(std::move(line));
    }

    std::string file_;
    std::vector<std::string> lines_;
};

// A field's text for a message: printable ASCII as it is, other bytes as \xNN.
std::string shown(std::string_view field) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char ch : field) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "\"";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// An optional minus sign and decimal digits, blanks around them ignored; empty is 0.
std::optional<std::int32_t> parse_integer(std::string_view field) {
    while (!field.empty() && is_blank(field.front())) field.remove_prefix(1);
    while (!field.empty() && is_blank(field.back())) field.remove_suffix(1);
    if (field.empty()) return 0;
    const bool negative = field.front() == '-';
    if (negative) field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_trail_byte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The byte offset of the first lead byte without a valid second byte, if any.
std::optional<std::size_t> shift_jis_fault(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_lead_byte(static_cast<unsigned char>(text[i]))) continue;
        if (i + 1 >= text.size() || !is_trail_byte(static_cast<unsigned char>(text[i + 1])))
            return i;
        ++i;
    }
    return std::nullopt;
}

// Splits one line into fields as spreadsheets write them: a field that starts with a double quote
// runs to the closing quote, and two double quotes inside stand for one. Comma, double quote,
// CR and LF never occur as the second byte of a Shift-JIS character, so splitting bytes is safe.
bool split_fields(std::string_view line, std::size_t line_no, std::vector<std::string>& fields,
                  Problems& problems) {
    fields.clear();
    std::size_t i = 0;
    while (true) {
        const std::size_t column = fields.size() + 1;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (true) {
                if (i >= line.size()) {
                    problems.add(line_no, column,
                                 "a quoted cell is not closed on its line (a line break inside a "
                                 "cell is not supported)");
                    return false;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (i < line.size() && line[i] != ',') {
                problems.add(line_no, column, "text after the closing quote of a quoted cell");
                return false;
            }
        } else {
            const std::size_t end = std::min(line.find(',', i), line.size());
            field.assign(line.substr(i, end - i));
            i = end;
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

}  // namespace

TableError::TableError(std::vector<std::string> messages)
    : std::runtime_error(messages.empty() ? std::string() : messages.front()),
      messages_(std::move(messages)) {}

SystemTable parse_system_table(std::string_view bytes, std::string_view file_name) {
    Problems problems(file_name);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        problems.add(1, 1,
                     "the table is saved as UTF-8; save it as \"CSV (comma delimited)\" so that "
                     "its names are Shift-JIS, as the stage needs them");
        problems.throw_if_any();
    }

    SystemTable table;
    std::array<std::int64_t, world_count> sums{};
    std::vector<std::string> fields;
    std::size_t line_no = 0;
    std::size_t pos = 0;
    while (pos < bytes.size() && !problems.full()) {
        const std::size_t end = std::min(bytes.find('\n', pos), bytes.size());
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line_no == 1 || line.empty()) continue;  // the header; empty lines
        if (!split_fields(line, line_no, fields, problems)) continue;

        if (fields.size() < 3) {
            problems.add(line_no, 1,
                         "a row needs at least a world, a name and a number (found " +
                             std::to_string(fields.size()) + " cell" +
                             (fields.size() == 1 ? "" : "s") + ")");
            continue;
        }
        bool row_ok = true;
        for (std::size_t k = fields_per_row; k < fields.size(); ++k) {
            if (!fields[k].empty()) {
                problems.add(line_no, k + 1,
                             "a row has nine cells (world, name, number, six values); this one has "
                             "more: " +
                                 shown(fields[k]));
                row_ok = false;
                break;
            }
        }
        fields.resize(std::max(fields.size(), fields_per_row));

        auto integer = [&](std::size_t k, const char* what) -> std::int32_t {
            const std::optional<std::int32_t> v = parse_integer(fields[k]);
            if (!v) {
                problems.add(line_no, k + 1,
                             std::string(what) + " " + shown(fields[k]) +
                                 " is not a whole number in the 32-bit range");
                row_ok = false;
                return 0;
            }
            return *v;
        };

        const std::int32_t world = integer(0, "world");
        if (row_ok && (world < 1 || world > static_cast<std::int32_t>(world_count))) {
            problems.add(line_no, 1, "world " + std::to_string(world) + " is outside 1 to 10");
            row_ok = false;
        }
        SystemTableRow row;
        row.name = fields[1];
        if (row.name.size() > max_name_bytes) {
            problems.add(line_no, 2,
                         "the name is " + std::to_string(row.name.size()) +
                             " bytes long; at most 99 bytes fit: " + shown(row.name));
            row_ok = false;
        } else if (const auto at = shift_jis_fault(row.name)) {
            problems.add(
                line_no, 2,
                "the name is not valid Shift-JIS (byte " + std::to_string(*at + 1) +
                    " starts a character that its next byte does not finish): " + shown(row.name));
            row_ok = false;
        }
        row.number = integer(2, "number");
        for (std::size_t v = 0; v < row.values.size(); ++v) {
            row.values[v] = integer(3 + v, ("value " + std::to_string(v + 1)).c_str());
        }
        if (!row_ok) continue;

        const std::size_t w = static_cast<std::size_t>(world - 1);
        for (std::int32_t v : row.values) sums[w] += v;
        table.rows_by_world[w].push_back(std::move(row));
    }
    problems.throw_if_any();

    std::int64_t grand_total = 0;
    for (std::size_t w = 0; w < world_count; ++w) {
        if (w < world_count - 1) grand_total += sums[w];
        if (sums[w] < std::numeric_limits<std::int32_t>::min() ||
            sums[w] > std::numeric_limits<std::int32_t>::max()) {
            problems.add("the values of world " + std::to_string(w + 1) + " add up to " +
                         std::to_string(sums[w]) + ", outside the 32-bit range");
            continue;
        }
        table.world_sums[w] = static_cast<std::int32_t>(sums[w]);
    }
    if (grand_total < std::numeric_limits<std::int32_t>::min() ||
        grand_total > std::numeric_limits<std::int32_t>::max()) {
        problems.add("the values of worlds 1 to 9 add up to " + std::to_string(grand_total) +
                     ", outside the 32-bit range");
    }
    problems.throw_if_any();
    table.grand_total = static_cast<std::int32_t>(grand_total);
    return table;
}

SystemTable load_system_table(const std::filesystem::path& path) {
    const std::u8string u8name = path.u8string();
    const std::string name(u8name.begin(), u8name.end());
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw TableError({name + ": is a folder, not the system table file"});
    }
    if (!in) {
        const bool exists = std::filesystem::exists(path, ec);
        throw TableError({name + ": " +
                          (exists ? "cannot be opened: " + std::generic_category().message(errno)
                                  : std::string("no such file"))});
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) throw TableError({name + ": cannot be read"});
    return parse_system_table(contents.view(), name);
}

}  // namespace table
