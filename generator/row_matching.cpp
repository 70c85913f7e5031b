#include "generator/row_matching.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace generator {
namespace {

using Rows = std::vector<LayoutRow>;

bool same_pair(const LayoutRow& a, const LayoutRow& b) {
    return a.name == b.name && a.number == b.number;
}

// A row of the old world and one of the new that stay: their places.
using Match = std::pair<std::size_t, std::size_t>;

// The rows from `first` (up to `end`) of each world's list.
struct Span {
    std::size_t first;
    std::size_t end;
    std::size_t size() const { return end - first; }
};

// A table cell holds at most the shorter span's length, which the bound keeps below 2^16.
static_assert(matching_cells <= std::size_t{65535} * 65535);

// Appends to `matched` the places of a longest common subsequence of the rows' (name, number)
// pairs in `x` of `a` and `y` of `b`. Where dropping a row of either list keeps it as long, the
// row of `a` goes first, as a line diff shows a removal before an addition. False, matching
// nothing, when its table would take more cells than `cells_left`, which it takes from.
bool common_rows(const Rows& a, Span x, const Rows& b, Span y, std::size_t& cells_left,
                 std::vector<Match>& matched) {
    if (x.size() == 0 || y.size() == 0) return true;
    const std::size_t width = y.size() + 1;
    if (x.size() + 1 > cells_left / width) return false;
    cells_left -= (x.size() + 1) * width;
    // longest[i · width + j]: the longest common subsequence of x[i..] and y[j..].
    std::vector<std::uint16_t> longest((x.size() + 1) * width, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
        return longest[i * width + j];
    };
    const auto same = [&](std::size_t i, std::size_t j) {
        return same_pair(a[x.first + i], b[y.first + j]);
    };
    for (std::size_t i = x.size(); i-- > 0;) {
        for (std::size_t j = y.size(); j-- > 0;) {
            at(i, j) = same(i, j) ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                                  : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
        if (same(i, j)) {
            matched.emplace_back(x.first + i++, y.first + j++);
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return true;
}

// The rows of two lists that stay, in their order: the rows that both begin with and those that
// both end with, and a longest common subsequence of what is between. False when that would
// take more cells than are left.
bool matched_rows(const Rows& a, const Rows& b, std::size_t& cells_left,
                  std::vector<Match>& matched) {
    std::size_t head = 0;
    for (; head < a.size() && head < b.size() && same_pair(a[head], b[head]); ++head)
        matched.emplace_back(head, head);
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           same_pair(a[a.size() - 1 - tail], b[b.size() - 1 - tail])) {
        ++tail;
    }
    if (!common_rows(a, {head, a.size() - tail}, b, {head, b.size() - tail}, cells_left, matched))
        return false;
    for (std::size_t t = tail; t-- > 0;) matched.emplace_back(a.size() - 1 - t, b.size() - 1 - t);
    return true;
}

// A row that the matching of its world left out, and the run of left-out rows it stands in: the
// rows between the same two matched rows share a gap.
struct LeftOut {
    std::size_t world;
    std::size_t place;
    std::size_t gap;
    bool paired = false;
};

// What comparing two layouts has found so far: the changes, and the rows that the matching left
// out, in the order of their worlds and places.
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

// World w: its first slot, the rows that stay, and those left out, by gap. False when matching
// its rows would take more cells than are left.
bool match_world(Comparing& c, std::size_t w, std::size_t& cells_left) {
    const auto& a = c.old.worlds[w];
    const auto& b = c.now.worlds[w];
    if (!a.empty() && !b.empty() && a[0].slot != b[0].slot) {
        c.changes.push_back({.kind = Change::Kind::slots_moved,
                             .world = w,
                             .old_value = a[0].slot,
                             .new_value = b[0].slot});
    }
    std::vector<Match> matched;
    if (!matched_rows(a, b, cells_left, matched)) return false;
    std::size_t i = 0, j = 0, gap = 0;
    for (const auto& [ci, cj] : matched) {
        for (; i < ci; ++i) c.gone.push_back({w, i, gap});
        for (; j < cj; ++j) c.came.push_back({w, j, gap});
        add_values(c, w, cj, a[ci], b[cj]);
        ++i, ++j, ++gap;
    }
    for (; i < a.size(); ++i) c.gone.push_back({w, i, gap});
    for (; j < b.size(); ++j) c.came.push_back({w, j, gap});
    return true;
}

// The rows come, found by a key of theirs: for a row gone, the first row come (in their order)
// of the same key that is not paired yet. Sorted once, each key's rows are passed over once.
template <class Key>
class CameByKey {
  public:
    CameByKey(Comparing& c, Key key) : c_(c), key_(key) {
        by_key_.reserve(c.came.size());
        for (std::size_t at = 0; at < c.came.size(); ++at)
            by_key_.emplace_back(key_(came_row(c, c.came[at])), at);
        std::sort(by_key_.begin(), by_key_.end());
        passed_.resize(by_key_.size());
    }

    LeftOut* first_unpaired(const LayoutRow& gone) {
        const auto key = key_(gone);
        const auto begin =
            std::lower_bound(by_key_.begin(), by_key_.end(), key,
                             [](const Entry& entry, const auto& k) { return entry.first < k; });
        const auto end =
            std::upper_bound(begin, by_key_.end(), key,
                             [](const auto& k, const Entry& entry) { return k < entry.first; });
        if (begin == end) return nullptr;
        std::size_t& passed = passed_[static_cast<std::size_t>(begin - by_key_.begin())];
        for (auto at = begin + static_cast<std::ptrdiff_t>(passed); at != end; ++at, ++passed) {
            if (!c_.came[at->second].paired) return &c_.came[at->second];
        }
        return nullptr;
    }

  private:
    // A row's key, and its place in `came`.
    using Entry = std::pair<std::invoke_result_t<Key, const LayoutRow&>, std::size_t>;

    Comparing& c_;
    Key key_;
    std::vector<Entry> by_key_;        // by key, then in their order
    std::vector<std::size_t> passed_;  // at each key's first entry: how many of them are paired
};

// A pair of one name and number gone from one place and come at another moved, within its
// world or to another.
void pair_moves(Comparing& c) {
    CameByKey came(c, [](const LayoutRow& r) {
        return std::pair<std::string_view, std::int32_t>(r.name, r.number);
    });
    for (LeftOut& g : c.gone) {
        LeftOut* come = came.first_unpaired(gone_row(c, g));
        if (!come) continue;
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

// The change of a row gone and one come that share their number (renamed) or their name
// (renumbered), at its place now.
void add_paired(Comparing& c, LeftOut& g, LeftOut& come) {
    g.paired = come.paired = true;
    const LayoutRow& before = gone_row(c, g);
    const LayoutRow& after = came_row(c, come);
    Change change{.world = come.world, .place = come.place, .name = after.name};
    if (before.number == after.number) {
        change.kind = Change::Kind::renamed;
        change.old_name = before.name;
    } else {
        change.kind = Change::Kind::renumbered;
        change.old_value = before.number;
        change.new_value = after.number;
    }
    c.changes.push_back(std::move(change));
    add_values(c, come.world, come.place, before, after);
}

// Rows gone and come in one gap that keep their number (renamed) or their name (renumbered).
// A gap's rows lie between the same two matched rows, so that pairing them costs no more than
// the table that matched them.
void pair_in_gaps(Comparing& c) {
    const auto same_gap = [](const LeftOut& x, const LeftOut& y) {
        return std::tie(x.world, x.gap) < std::tie(y.world, y.gap);
    };
    auto came_from = c.came.begin();
    for (LeftOut& g : c.gone) {
        if (g.paired) continue;
        came_from = std::lower_bound(came_from, c.came.end(), g, same_gap);
        const auto came_end = std::upper_bound(came_from, c.came.end(), g, same_gap);
        const LayoutRow& before = gone_row(c, g);
        const auto come = std::find_if(came_from, came_end, [&](const LeftOut& at) {
            const LayoutRow& after = came_row(c, at);
            return !at.paired && (before.number == after.number || before.name == after.name);
        });
        if (come != came_end) add_paired(c, g, *come);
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

std::optional<Changes> compare_layouts(const Layout& old, const Layout& now) {
    Comparing c{old, now, {}, {}, {}};
    std::size_t cells_left = matching_cells;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        if (!match_world(c, w, cells_left)) return std::nullopt;
    }
    pair_moves(c);
    pair_in_gaps(c);
    add_unpaired(c);
    std::stable_sort(c.changes.begin(), c.changes.end(), comes_before);
    return std::move(c.changes);
}

}  // namespace generator
