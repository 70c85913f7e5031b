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
bool same_name_or_number(const LayoutRow& a, const LayoutRow& b) {
    return a.name == b.name || a.number == b.number;
}

// A row's name and number.
using Key = std::pair<std::string_view, std::int32_t>;
Key key_of(const LayoutRow& row) { return {row.name, row.number}; }

// The names and numbers of a layout's rows, sorted.
std::vector<Key> keys_of(const Layout& layout) {
    std::vector<Key> keys;
    for (const auto& rows : layout.worlds) {
        for (const LayoutRow& row : rows) keys.push_back(key_of(row));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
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
    std::vector<Key> old_keys = keys_of(old);
    std::vector<Key> new_keys = keys_of(now);
    Changes changes{};
    std::vector<LeftOut> gone{};  // places in `old`
    std::vector<LeftOut> came{};  // places in `now`
};

const LayoutRow& gone_row(const Comparing& c, const LeftOut& at) {
    return c.old.worlds[at.world][at.place];
}
const LayoutRow& came_row(const Comparing& c, const LeftOut& at) {
    return c.now.worlds[at.world][at.place];
}

// Whether the rows at one place of world w's two lists stay there: one that keeps its name and
// number, or one of them while the other layout lists no row of its name and number (a row with
// a counterpart elsewhere is that one's). A row moved around it is the one that moved.
bool stays_in_place(const Comparing& c, const LayoutRow& a, const LayoutRow& b) {
    if (same_pair(a, b)) return true;
    return same_name_or_number(a, b) &&
           !std::binary_search(c.new_keys.begin(), c.new_keys.end(), key_of(a)) &&
           !std::binary_search(c.old_keys.begin(), c.old_keys.end(), key_of(b));
}

// The rows of world w's two lists that stay, in their order: those that both begin with and
// those that both end with; between them, those that stay in place; and between those, a longest
// common subsequence. False when that would take more cells than are left.
bool matched_rows(const Comparing& c, std::size_t w, std::size_t& cells_left,
                  std::vector<Match>& matched) {
    const auto& a = c.old.worlds[w];
    const auto& b = c.now.worlds[w];
    std::size_t head = 0;
    for (; head < a.size() && head < b.size() && same_pair(a[head], b[head]); ++head)
        matched.emplace_back(head, head);
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           same_pair(a[a.size() - 1 - tail], b[b.size() - 1 - tail])) {
        ++tail;
    }
    const std::size_t end_a = a.size() - tail, end_b = b.size() - tail;
    std::size_t from = head;
    for (std::size_t p = head; p < std::min(end_a, end_b); ++p) {
        if (!stays_in_place(c, a[p], b[p])) continue;
        if (!common_rows(a, {from, p}, b, {from, p}, cells_left, matched)) return false;
        matched.emplace_back(p, p);
        from = p + 1;
    }
    if (!common_rows(a, {from, end_a}, b, {from, end_b}, cells_left, matched)) return false;
    for (std::size_t t = tail; t-- > 0;) matched.emplace_back(a.size() - 1 - t, b.size() - 1 - t);
    return true;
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

// The change of a row that kept its number (renamed) or its name (renumbered), at its place
// now, and of its values; `from`, where it was, when it moved too.
void add_paired(Comparing& c, std::size_t world, std::size_t place, const LayoutRow& before,
                const LayoutRow& after, const LeftOut* from = nullptr) {
    Change change{.world = world, .place = place, .name = after.name};
    if (before.number == after.number) {
        change.kind = Change::Kind::renamed;
        change.old_name = before.name;
    } else {
        change.kind = Change::Kind::renumbered;
        change.old_value = before.number;
        change.new_value = after.number;
    }
    if (from) {
        change.moved = true;
        change.from_world = from->world;
        change.from_place = from->place;
    }
    c.changes.push_back(std::move(change));
    add_values(c, world, place, before, after);
}

// World w: the rows that stay, and those left out, by gap. False when matching its rows would
// take more cells than are left.
bool match_world(Comparing& c, std::size_t w, std::size_t& cells_left) {
    const auto& a = c.old.worlds[w];
    const auto& b = c.now.worlds[w];
    std::vector<Match> matched;
    if (!matched_rows(c, w, cells_left, matched)) return false;
    std::size_t i = 0, j = 0, gap = 0;
    for (const auto& [ci, cj] : matched) {
        for (; i < ci; ++i) c.gone.push_back({w, i, gap});
        for (; j < cj; ++j) c.came.push_back({w, j, gap});
        if (same_pair(a[ci], b[cj])) {
            add_values(c, w, cj, a[ci], b[cj]);
        } else {
            add_paired(c, w, cj, a[ci], b[cj]);
        }
        ++i, ++j, ++gap;
    }
    for (; i < a.size(); ++i) c.gone.push_back({w, i, gap});
    for (; j < b.size(); ++j) c.came.push_back({w, j, gap});
    return true;
}

// The worlds whose first slots moved; worlds in a row that moved by as many slots moved for the
// same cause (the same earlier worlds grew or shrank), and are one change.
void add_slots_moved(Comparing& c) {
    std::int64_t last_moved_by = 0;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        const auto& a = c.old.worlds[w];
        const auto& b = c.now.worlds[w];
        const std::int64_t by =
            a.empty() || b.empty() ? 0 : std::int64_t{b[0].slot} - std::int64_t{a[0].slot};
        if (by != 0 && by == last_moved_by) {
            c.changes.back().last_world = w;
        } else if (by != 0) {
            c.changes.push_back({.kind = Change::Kind::slots_moved,
                                 .world = w,
                                 .old_value = a[0].slot,
                                 .new_value = b[0].slot,
                                 .last_world = w});
        }
        last_moved_by = by;
    }
}

// The rows come, found by a key of theirs: for a row gone, the first row come (in their order)
// of the same key that is not paired yet. Sorted once, each key's rows are passed over once.
template <class KeyOf>
class CameByKey {
  public:
    CameByKey(Comparing& c, KeyOf key) : c_(c), key_(key) {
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
    using Entry = std::pair<std::invoke_result_t<KeyOf, const LayoutRow&>, std::size_t>;

    Comparing& c_;
    KeyOf key_;
    std::vector<Entry> by_key_;        // by key, then in their order
    std::vector<std::size_t> passed_;  // at each key's first entry: how many of them are paired
};

// A pair of one name and number gone from one place and come at another moved, within its
// world or to another.
void pair_moves(Comparing& c) {
    CameByKey came(c, key_of);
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

// A row gone and one come that share their number or their name, paired; moved too unless they
// stand between the same rows that stay, or at the same place of one world.
void pair(Comparing& c, LeftOut& g, LeftOut& come) {
    g.paired = come.paired = true;
    const bool moved = (g.world != come.world || g.gap != come.gap) &&
                       (g.world != come.world || g.place != come.place);
    add_paired(c, come.world, come.place, gone_row(c, g), came_row(c, come), moved ? &g : nullptr);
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
            return !at.paired && same_name_or_number(before, after);
        });
        if (come != came_end) pair(c, g, *come);
    }
}

// Rows gone and come anywhere that share their number or their name: renamed or renumbered,
// and moved. Each row gone takes the first row come that shares either.
void pair_moved_renames(Comparing& c) {
    CameByKey by_number(c, [](const LayoutRow& r) { return r.number; });
    CameByKey by_name(c, [](const LayoutRow& r) { return std::string_view(r.name); });
    for (LeftOut& g : c.gone) {
        if (g.paired) continue;
        LeftOut* number = by_number.first_unpaired(gone_row(c, g));
        LeftOut* name = by_name.first_unpaired(gone_row(c, g));
        LeftOut* come = !number ? name : !name ? number : std::min(number, name);
        if (come) pair(c, g, *come);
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
    Comparing c{old, now};
    add_slots_moved(c);
    std::size_t cells_left = matching_cells;
    for (std::size_t w = 0; w < table::world_count; ++w) {
        if (!match_world(c, w, cells_left)) return std::nullopt;
    }
    pair_moves(c);
    pair_in_gaps(c);
    pair_moved_renames(c);
    add_unpaired(c);
    std::stable_sort(c.changes.begin(), c.changes.end(), comes_before);
    return std::move(c.changes);
}

}  // namespace generator
