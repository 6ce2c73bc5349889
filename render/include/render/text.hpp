// Device fonts for text fields and labels: families matched by fontconfig,
// drawn and measured with cairo's FreeType backend.
#pragma once

#include <memory>

#include "runtime/text_measurer.hpp"

namespace render {

// A text measurer backed by the same fonts and layout the renderer draws with.
std::shared_ptr<const runtime::TextMeasurer> makeTextMeasurer();

}  // namespace render
