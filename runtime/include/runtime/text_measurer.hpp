#pragma once

#include <string>

#include "flash/text/text_format.hpp"

namespace runtime {

struct TextExtent {
    double width = 0;
    double height = 0;
    int lines = 1;
};

// Measures laid-out text; the renderer supplies one backed by real fonts.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // wrapWidth <= 0: no wrapping.
    virtual TextExtent measure(const std::string& text, const flash::text::TextFormatFields& format,
                               double wrapWidth) const = 0;
};

// Fixed-pitch estimate for when no fonts are at hand.
class CrudeTextMeasurer : public TextMeasurer {
public:
    TextExtent measure(const std::string& text, const flash::text::TextFormatFields& format,
                       double wrapWidth) const override;
};

}  // namespace runtime
