#include "generator/row_matching.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace generator {
namespace {

bool same_pair(const LayoutRow& a, const LayoutRow& b) {
    return a.name == b.name && a.number == b.number;
}

// The places (in `a`, in `b`) of a longest common subsequence of the rows' (name, number)
// pairs. Where dropping a row of either list keeps it as long, the row of `a` goes first, as a
// line diff shows a removal before an addition.
std::vector<std::pair<std::size_t, std::size_t>> common_rows(const std::vector<LayoutRow>& a,
                                                             const std::vector<LayoutRow>& b) {
    const std::size_t width = b.size() + 1;
    // longest[i · width + j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<std::uint32_t> longest((a.size() + 1) * width, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
        return longest[i * width + j];
    };
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            at(i, j) =
                same_pair(a[i], b[j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> common;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (same_pair(a[i], b[j])) {
            common.emplace_back(i++, j++);
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return common;
}

// A row that the common subsequence of its world left out, and the run of left-out rows it
// stands in: the rows between the same two matched rows share a gap.
struct LeftOut {
    std::size_t world;
    std::size_t place;
    std::size_t gap;
    bool paired = false;
};

// What comparing two layouts has found so far: the changes, and the rows that the common
// subsequences left out.
struct Comparing {
    const Layout& old;
    const Layout& now;
    Changes changes;
    std::vector<LeftOut> gone;  // places in `old`
    std::vector<LeftOut> came;  // places in `now`
};

const LayoutRow& gone_row(const Comparing& c, const LeftOut& at) {
    return c.old.worlds[at.world][at.place];
}
const LayoutRow& came_row(const Comparing& c, const LeftOut& at) {
    return c.now.worlds[at.world][at.place];
}

// The change of a row's values, at its place now, when they changed.
void add_values(Comparing& c, std::size_t world, std::size_t place, const LayoutRow& before,
                const LayoutRow& after) {
    if (before.sum == after.sum) return;
    c.changes.push_back({.kind = Change::Kind::values_changed,
                         .world = world,
                         .place = place,
                         .name = after.name,
                         .old_value = before.sum,
                         .new_value = after.sum});
}

// World w: its first slot, the rows that stay, and those left out, by gap.
void match_world(Comparing& c, std::size_t w) {
    const auto& a = c.old.worlds[w];
    const auto& b = c.now.worlds[w];
    if (!a.empty() && !b.empty() && a[0].slot != b[0].slot) {
        c.changes.push_back({.kind = Change::Kind::slots_moved,
                             .world = w,
                             .old_value = a[0].slot,
                             .new_value = b[0].slot});
    }
    std::size_t i = 0, j = 0, gap = 0;
    for (const auto& [ci, cj] : common_rows(a, b)) {
        for (; i < ci; ++i) c.gone.push_back({w, i, gap});
        for (; j < cj; ++j) c.came.push_back({w, j, gap});
        add_values(c, w, cj, a[ci], b[cj]);
        ++i, ++j, ++gap;
    }
    for (; i < a.size(); ++i) c.gone.push_back({w, i, gap});
    for (; j < b.size(); ++j) c.came.push_back({w, j, gap});
}

// A pair of one name and number gone from one place and come at another moved, within its
// world or to another.
void pair_moves(Comparing& c) {
    for (LeftOut& g : c.gone) {
        const auto come = std::find_if(c.came.begin(), c.came.end(), [&](const LeftOut& at) {
            return !at.paired && same_pair(gone_row(c, g), came_row(c, at));
        });
        if (come == c.came.end()) continue;
        g.paired = come->paired = true;
        c.changes.push_back({.kind = Change::Kind::moved,
                             .world = come->world,
                             .place = come->place,
                             .name = came_row(c, *come).name,
                             .from_world = g.world,
                             .from_place = g.place});
        add_values(c, come->world, come->place, gone_row(c, g), came_row(c, *come));
    }
}

// Rows gone and come in one gap that keep their number (renamed) or their name (renumbered).
void pair_in_gaps(Comparing& c) {
    for (LeftOut& g : c.gone) {
        if (g.paired) continue;
        const LayoutRow& before = gone_row(c, g);
        const auto come = std::find_if(c.came.begin(), c.came.end(), [&](const LeftOut& at) {
            const LayoutRow& after = came_row(c, at);
            return !at.paired && at.world == g.world && at.gap == g.gap &&
                   (before.number == after.number || before.name == after.name);
        });
        if (come == c.came.end()) continue;
        g.paired = come->paired = true;
        const LayoutRow& after = came_row(c, *come);
        Change change{.world = come->world, .place = come->place, .name = after.name};
        if (before.number == after.number) {
            change.kind = Change::Kind::renamed;
            change.old_name = before.name;
        } else {
            change.kind = Change::Kind::renumbered;
            change.old_value = before.number;
            change.new_value = after.number;
        }
        c.changes.push_back(std::move(change));
        add_values(c, come->world, come->place, before, after);
    }
}

void add_unpaired(Comparing& c) {
    for (const LeftOut& g : c.gone) {
        if (g.paired) continue;
        c.changes.push_back({.kind = Change::Kind::removed,
                             .world = g.world,
                             .place = g.place,
                             .name = gone_row(c, g).name});
    }
    for (const LeftOut& at : c.came) {
        if (at.paired) continue;
        c.changes.push_back({.kind = Change::Kind::added,
                             .world = at.world,
                             .place = at.place,
                             .name = came_row(c, at).name});
    }
}

// The order of the list: by world; a world's slots first; then by place, and a row's own
// changes in the order of their kinds.
bool comes_before(const Change& a, const Change& b) {
    const auto key = [](const Change& c) {
        return std::tuple(c.world, c.kind != Change::Kind::slots_moved, c.place, c.kind);
    };
    return key(a) < key(b);
}

}  // namespace

Changes compare_layouts(const Layout& old, const Layout& now) {
    Comparing c{old, now, {}, {}, {}};
    for (std::size_t w = 0; w < table::world_count; ++w) match_world(c, w);
    pair_moves(c);
    pair_in_gaps(c);
    add_unpaired(c);
    std::stable_sort(c.changes.begin(), c.changes.end(), comes_before);
    return std::move(c.changes);
}

}  // namespace generator
