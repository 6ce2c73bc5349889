/*
 * Pairs one FreeType library with one face so that both are released together, and declares the
 * fontconfig lookup that turns a family and weight into a font file and face index.
 */
#pragma once
// An opened FreeType face that closes itself.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace quarnyx::assets::detail {

class Face {
public:
    explicit Face(const std::string& file, int index = 0);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face get() const { return face_; }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

struct ResolvedFile {
    std::string file;
    int index = 0;
};
ResolvedFile resolveFontFile(const std::string& family, bool bold);

}  // namespace quarnyx::assets::detail
