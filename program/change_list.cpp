#include "program/change_list.hpp"

#include <string_view>

#include "program/file_names.hpp"
#include "text/cp932.hpp"

namespace program {
namespace {

// A row's name as the user typed it.
CellText shown_name(std::string_view cp932) {
    return CellText{text::cp932::to_utf8(text::cp932::decode(cp932))};
}

}  // namespace

Message change_line(const generator::Change& c) {
    using Kind = generator::Change::Kind;
    const Number world = c.world + 1;
    switch (c.kind) {
        case Kind::slots_moved:
            return msg::change_slots_moved(world, c.old_value, c.new_value);
        case Kind::removed:
            return msg::change_removed(world, shown_name(c.name));
        case Kind::moved:
            if (c.from_world == c.world)
                return msg::change_reordered(world, shown_name(c.name), c.from_place + 1,
                                             c.place + 1);
            return msg::change_moved(world, shown_name(c.name), c.from_world + 1);
        case Kind::added:
            return msg::change_added(world, shown_name(c.name));
        case Kind::renamed:
            return msg::change_renamed(world, shown_name(c.old_name), shown_name(c.name));
        case Kind::renumbered:
            return msg::change_renumbered(world, shown_name(c.name), c.old_value, c.new_value);
        case Kind::values_changed:
            return msg::change_values(world, shown_name(c.name), c.old_value, c.new_value);
    }
    return msg::change_added(world, shown_name(c.name));
}

std::vector<Message> change_lines(const generator::Comparison& comparison, bool verbose,
                                  bool check) {
    using Outcome = generator::Comparison::Outcome;
    if (comparison.outcome == Outcome::not_generated) return {msg::changes_cannot_compare()};
    if (comparison.outcome == Outcome::beyond_bounds) return {msg::changes_beyond_bounds()};
    const generator::Changes& changes = comparison.changes;
    std::vector<Message> lines;
    const std::size_t shown =
        verbose || changes.size() <= change_lines_shown ? changes.size() : change_lines_shown;
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(change_line(changes[i]));
    if (shown < changes.size()) lines.push_back(msg::changes_more(changes.size() - shown));
    if (comparison.differs_elsewhere) {
        const FileName backup{display_name(backup_file)};
        lines.push_back(check ? msg::check_changes_elsewhere(backup)
                              : msg::changes_elsewhere(backup));
    }
    if (lines.empty()) lines.push_back(msg::changes_none());
    return lines;
}

}  // namespace program
