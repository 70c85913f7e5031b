/*
 * Names the temporary files that stand beside an output, recognises such names again, and hands
 * the writing of an output to the landing code with a real folder behind it. Maker and recogniser
 * must agree on one shape: output name, dot, unique part, suffix.
 */
#include "program/output_file.hpp"

#include <atomic>
#include <chrono>
#include <string>

#include "program/landing.hpp"

namespace program {
namespace landing {

namespace fs = std::filesystem;

fs::path::string_type native(std::string_view ascii) {
    // Converts char by char to the native character type, which is right only for ASCII.
    return fs::path::string_type(ascii.begin(), ascii.end());
}

bool is_temporary_of(const fs::path& name, const fs::path& output) {
    const fs::path::string_type& n = name.native();
    const fs::path::string_type prefix = output.native() + native(".");
    const fs::path::string_type suffix = native(temporary_suffix);
    // The strict comparison demands a unique part and keeps prefix and suffix from overlapping.
    return n.size() > prefix.size() + suffix.size() && n.starts_with(prefix) && n.ends_with(suffix);
}

fs::path temporary_name(const fs::path& output) {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter tells apart two calls within one process, even at the same clock reading.
    const std::string unique = std::to_string(platform::process_id()) + "-" +
                               std::to_string(now % 1000000007) + "-" + std::to_string(counter++);
    fs::path name = output;
    name += native("." + unique + std::string(temporary_suffix));
    return name;
}

}  // namespace landing

OutputOutcome write_output(const platform::Folder& folder, const LandingPlan& plan,
                           const std::function<void(const formats::ByteSink&)>& produce,
                           const std::function<void()>& before_commit) {
    SystemFolder fs(folder);
    return land(fs, plan, produce, before_commit);
}

}  // namespace program
