#include "program/change_list.hpp"

#include <cstdint>
#include <string_view>

#include "text/cp932.hpp"

namespace program {
namespace {

// A row's name as the user typed it.
CellText shown_name(std::string_view cp932) {
    return CellText{text::cp932::to_utf8(text::cp932::decode(cp932))};
}

// A row renamed or renumbered, and moved too when it was.
Message renamed_line(const generator::Change& c) {
    const Number world = c.world + 1;
    const CellText before = shown_name(c.old_name), after = shown_name(c.name);
    if (!c.moved) return msg::change_renamed(world, before, after);
    if (c.from_world != c.world)
        return msg::change_renamed_moved(world, before, after, c.from_world + 1);
    return msg::change_renamed_reordered(world, before, after, c.from_place + 1, c.place + 1);
}
Message renumbered_line(const generator::Change& c) {
    const Number world = c.world + 1;
    const CellText name = shown_name(c.name);
    if (!c.moved) return msg::change_renumbered(world, name, c.old_value, c.new_value);
    if (c.from_world != c.world)
        return msg::change_renumbered_moved(world, name, c.old_value, c.new_value,
                                            c.from_world + 1);
    return msg::change_renumbered_reordered(world, name, c.old_value, c.new_value, c.from_place + 1,
                                            c.place + 1);
}

// The first slots of one world, or of worlds in a row that moved by as many slots.
Message slots_line(const generator::Change& c) {
    if (c.last_world == c.world)
        return msg::change_slots_moved(c.world + 1, c.old_value, c.new_value);
    const std::int64_t by = std::int64_t{c.new_value} - c.old_value;
    if (by > 0) return msg::change_slots_rose(c.world + 1, c.last_world + 1, by);
    return msg::change_slots_fell(c.world + 1, c.last_world + 1, -by);
}

}  // namespace

Message change_line(const generator::Change& c) {
    using Kind = generator::Change::Kind;
    const Number world = c.world + 1;
    switch (c.kind) {
        case Kind::slots_moved:
            return slots_line(c);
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
            return renamed_line(c);
        case Kind::renumbered:
            return renumbered_line(c);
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
    // The summary names the backup once, just before.
    if (comparison.differs_elsewhere)
        lines.push_back(check ? msg::check_changes_elsewhere() : msg::changes_elsewhere());
    if (lines.empty()) lines.push_back(msg::changes_none());
    return lines;
}

}  // namespace program
