/*
 * Reads and writes items, their effects and an effect's payload alone. Whole records go through
 * their fields walks, which serve both directions. A lone payload is read by the effect number
 * passed in, but written with no number, from the alternative it holds.
 */
#include "formats/item.hpp"

namespace formats {

void read_effect_payload(ByteReader& in, std::uint8_t effect_number, EffectPayload& payload) {
    switch (effect_number) {
        case 2:
            // Emplacing drops whatever payload was there before, so the reader fills a fresh one.
            in(payload.emplace<EffectPayload2>());
            break;
        case 3:
            in(payload.emplace<Payload27>());
            break;
        default:
            // Reading goes on right after the header: an effect says nothing of its length.
            payload = std::monostate{};
            in.diagnostic(uncovered_effect_message);
    }
}

void write_effect_payload(ByteWriter& out, const EffectPayload& payload) {
    write_tagged_payload(out, payload, uncovered_effect_message);
}
void write_effect_payload(ByteCounter& out, const EffectPayload& payload) {
    write_tagged_payload(out, payload, uncovered_effect_message);
}

void read_item_effect(ByteReader& in, ItemEffect& effect) { in(effect); }
void write_item_effect(ByteWriter& out, const ItemEffect& effect) { out(effect); }
void read_item(ByteReader& in, ItemRecord& item) { in(item); }
void write_item(ByteWriter& out, const ItemRecord& item) { out(item); }

}  // namespace formats
