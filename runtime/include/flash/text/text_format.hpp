/*
 * Text formatting as a set of optional fields, where an empty optional stands for the platform's
 * null, meaning unset. TextFormatFields holds the values alone, and mergeFrom copies only the
 * fields set in its argument, so one format can be layered over another. TextFormat adds Object to
 * the same fields so that game code can hold and pass it by Ref. TextFormatAlign lists the strings
 * the align field takes.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flash/object.hpp"

namespace flash::text {

struct TextFormatAlign {
    static inline const std::string LEFT = "left";
    static inline const std::string CENTER = "center";
    static inline const std::string RIGHT = "right";
    static inline const std::string JUSTIFY = "justify";
};

// Unset fields (null on the platform) are empty optionals.
struct TextFormatFields {
    std::optional<std::string> font;
    std::optional<double> size;
    std::optional<std::uint32_t> color;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<std::string> align;
    std::optional<double> leading;
    std::optional<double> letterSpacing;

    // Fields set in `o` override these.
    void mergeFrom(const TextFormatFields& o);
};

class TextFormat : public Object, public TextFormatFields {
public:
    TextFormat() = default;
    // Fills only the first six fields in declaration order; align, leading and letterSpacing stay
    // unset. The initializer depends on that field order.
    TextFormat(std::optional<std::string> font, std::optional<double> size = {},
               std::optional<std::uint32_t> color = {}, std::optional<bool> bold = {},
               std::optional<bool> italic = {}, std::optional<bool> underline = {})
        : TextFormatFields{std::move(font), size, color, bold, italic, underline, {}, {}, {}} {}
    std::string className() const override { return "TextFormat"; }
};

}  // namespace flash::text
