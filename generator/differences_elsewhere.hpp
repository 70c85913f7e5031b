// What else differs between two outputs, beyond the rows of their layouts: the old output is
// compared with what generation gives for its rows with the inputs of now.
#pragma once

#include <span>

#include "formats/character.hpp"
#include "formats/element.hpp"
#include "formats/stage.hpp"
#include "generator/generate.hpp"
#include "generator/layout_recovery.hpp"

namespace generator {

// Whether the old output differs from what generation gives for its rows with the inputs of
// now: the progress character beyond what the rows set, the filler slots, the stage characters
// beyond their rows' fields, slots 0 to 31 and those beyond the generated ones, any other part
// of the stage. `old_layout` is the old output's recovered layout; `generated` the inputs after
// generate() (its `base` the new stage); `overwritten` what characters_to_overwrite gave before
// generation. Elements in bytes are compared by their bytes, and those parsed go into records
// that the stage does not keep.
bool differs_elsewhere(const formats::Stage& old_output, const Layout& old_layout,
                       const Inputs& generated,
                       std::span<const formats::Element<formats::CharacterRecord>> overwritten);

}  // namespace generator
