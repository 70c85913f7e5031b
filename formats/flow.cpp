#include "formats/flow.hpp"

#include <iterator>

namespace formats {

void read_condition(ByteReader& in, ConditionRecord& condition) { in(condition); }
void write_condition(ByteWriter& out, const ConditionRecord& condition) { out(condition); }
void read_aux_condition(ByteReader& in, AuxConditionRecord& condition) { in(condition); }
void write_aux_condition(ByteWriter& out, const AuxConditionRecord& condition) { out(condition); }
void read_flow(ByteReader& in, FlowRecord& flow) { in(flow); }
void write_flow(ByteWriter& out, const FlowRecord& flow) { out(flow); }

FlowRecord read_flow(std::span<const std::uint8_t> file) {
    ByteReader in(file);
    FlowRecord flow;
    in(flow);
    return flow;
}

std::size_t insert_flow(std::vector<FlowRecord>& list, std::size_t index, const FlowRecord& flow) {
    FlowRecord copy = flow;  // before anything moves: `flow` may live in `list`
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(copy));
    return index;
}

std::size_t erase_flows(std::vector<FlowRecord>& list, std::size_t first, std::size_t last) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(first),
               list.begin() + static_cast<std::ptrdiff_t>(last));
    return first;
}

std::size_t erase_command(FlowRecord& flow, std::size_t index) {
    flow.commands.erase(flow.commands.begin() + static_cast<std::ptrdiff_t>(index));
    return index;
}

}  // namespace formats
