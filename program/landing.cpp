#include "program/landing.hpp"

#include <atomic>
#include <chrono>
#include <string>

namespace program::landing {

namespace fs = std::filesystem;

namespace {

fs::path::string_type native(std::string_view ascii) {
    return fs::path::string_type(ascii.begin(), ascii.end());
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

bool is_temporary_of(const fs::path& name, const fs::path& output) {
    const fs::path::string_type& n = name.native();
    const fs::path::string_type prefix = output.native() + native(".");
    const fs::path::string_type suffix = native(temporary_suffix);
    return n.size() > prefix.size() + suffix.size() && n.starts_with(prefix) && n.ends_with(suffix);
}

fs::path temporary_name(const fs::path& output, std::string_view role) {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string unique = std::to_string(platform::process_id()) + "-" +
                               std::to_string(now % 1000000007) + "-" + std::to_string(counter++);
    fs::path name = output;
    name += native("." + unique + "." + std::string(role) + std::string(temporary_suffix));
    return name;
}

std::string unique_part(const fs::path& name, const fs::path& output) {
    if (!is_temporary_of(name, output)) return {};
    const fs::path::string_type& n = name.native();
    const std::size_t from = output.native().size() + 1;
    const fs::path::string_type part = n.substr(from, n.size() - from - temporary_suffix.size());
    return std::string(part.begin(), part.end());
}

fs::path kept_name(const fs::path& name, const platform::LocalTime& when,
                   const std::vector<fs::path>& taken) {
    const std::string moment = std::to_string(when.year) + "-" + two_digits(when.month) + "-" +
                               two_digits(when.day) + " " + two_digits(when.hour) + "-" +
                               two_digits(when.minute) + "-" + two_digits(when.second);
    for (int n = 1;; ++n) {
        fs::path candidate = name.stem();
        candidate += native(" " + moment + (n > 1 ? " (" + std::to_string(n) + ")" : ""));
        candidate += name.extension();
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) return candidate;
    }
}

}  // namespace program::landing
