/*
 * Keeps a model choice per slot in step with its cvar text and picks a model for each player from
 * those choices. The slots store indexes into the model list, so the list must not be reordered.
 */
#include "varlo/players/model_slots.hpp"

#include <fmt/format.h>

namespace varlo {

bool update_model_slots(ModelSlots& slots, const std::array<std::string_view, model_slot_count>& texts,
                        PlayerModelList& models, const TextureCreator& create, GameFiles& files,
                        const ReportLine& report) {
    bool changed = false;
    for (std::size_t i = 0; i < model_slot_count; ++i) {
        ModelSlot& slot = slots[i];
        const std::string_view text = texts[i];
        if (text == slot.last_text) continue;
        changed = true;
        // Cleared before loading, so an empty text or a failed load leaves the slot without a
        // model.
        slot.model.reset();
        if (!text.empty()) {
            Result<FoundModel> found = find_or_load_player_model(models, text, create, files);
            if (!found) {
                report(fmt::format("{}: can't load model {} ({})", model_slot_cvars[i], text, found.error()));
            } else {
                slot.model = found->index;
                if (found->newly_loaded) {
                    report(fmt::format("{}: {} {}", model_slot_cvars[i], model_slot_phrases[i], text));
                }
            }
        }
        slot.last_text = std::string(text);
    }
    return changed;
}

std::optional<std::size_t> model_for_player(const ModelSlots& slots, std::size_t model_count,
                                            std::uint8_t client_number, std::uint8_t own_client_number) {
    // An empty slot falls through: with slot 1 empty and slot 0 holding model 4, another player
    // gets 4; with both empty, model 0.
    const ModelSlot& first = client_number == own_client_number ? slots[2] : slots[1];
    if (first.model) return first.model;
    if (slots[0].model) return slots[0].model;
    if (model_count > 0) return 0;
    return std::nullopt;
}

}  // namespace varlo
