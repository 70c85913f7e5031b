/*
 * Decodes one flow record from bytes and removes single commands.
 */
#include "formats/flow.hpp"

namespace formats {

FlowRecord read_flow(std::span<const std::uint8_t> file, const DiagnosticSink& diagnostics) {
    ByteReader in(file, &diagnostics);
    FlowRecord flow;
    in(flow);
    return flow;
}

std::size_t erase_command(FlowRecord& flow, std::size_t index) {
    // `index` must be below commands.size(), as vector erase needs an element there.
    flow.commands.erase(flow.commands.begin() + static_cast<std::ptrdiff_t>(index));
    return index;
}

}  // namespace formats
