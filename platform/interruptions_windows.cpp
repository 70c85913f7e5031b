#include "platform/interruptions.hpp"

namespace platform {

// Windows refuses to shorten a file that is mapped, and a temporary file left by a run that was
// closed is removed by the next run.
MappingWatch::MappingWatch(std::span<const std::uint8_t>, std::string message)
    : slot_(0), message_(std::move(message)) {}
MappingWatch::~MappingWatch() = default;
void remove_on_interruption(const std::filesystem::path&) {}

}  // namespace platform
