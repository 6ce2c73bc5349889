// Tag names and codes, and the pieces of the records that need complete types.
#include <string>

#include <zlib.h>

#include "bits.hpp"
#include "swf/swf.hpp"

namespace swf {

// Turns a raw tag code into a printable name. Each listed case returns at once, so only codes with
// no case here reach the fallback below. The name follows the code, not the record type, so
// PlaceObject2 and PlaceObject3 get separate names even though Tag::code produces both from one
// PlaceObject record.
std::string tag_name(std::uint16_t code) {
    switch (static_cast<TagCode>(code)) {
        case TagCode::End: return "End";
        case TagCode::ShowFrame: return "ShowFrame";
        case TagCode::DefineShape: return "DefineShape";
        case TagCode::PlaceObject: return "PlaceObject";
        case TagCode::RemoveObject: return "RemoveObject";
        case TagCode::DefineBits: return "DefineBits";
        case TagCode::SetBackgroundColor: return "SetBackgroundColor";
        case TagCode::DefineText: return "DefineText";
        case TagCode::DefineSound: return "DefineSound";
        case TagCode::StartSound: return "StartSound";
        case TagCode::SoundStreamHead: return "SoundStreamHead";
        case TagCode::SoundStreamBlock: return "SoundStreamBlock";
        case TagCode::DefineBitsLossless: return "DefineBitsLossless";
        case TagCode::DefineBitsJPEG2: return "DefineBitsJPEG2";
        case TagCode::DefineShape2: return "DefineShape2";
        case TagCode::PlaceObject2: return "PlaceObject2";
        case TagCode::RemoveObject2: return "RemoveObject2";
        case TagCode::DefineShape3: return "DefineShape3";
        case TagCode::DefineText2: return "DefineText2";
        case TagCode::DefineBitsJPEG3: return "DefineBitsJPEG3";
        case TagCode::DefineBitsLossless2: return "DefineBitsLossless2";
        case TagCode::DefineEditText: return "DefineEditText";
        case TagCode::DefineSprite: return "DefineSprite";
        case TagCode::SoundStreamHead2: return "SoundStreamHead2";
        case TagCode::DefineMorphShape: return "DefineMorphShape";
        case TagCode::ExportAssets: return "ExportAssets";
        case TagCode::FileAttributes: return "FileAttributes";
        case TagCode::PlaceObject3: return "PlaceObject3";
        case TagCode::DefineFontAlignZones: return "DefineFontAlignZones";
        case TagCode::CSMTextSettings: return "CSMTextSettings";
        case TagCode::DefineFont3: return "DefineFont3";
        case TagCode::SymbolClass: return "SymbolClass";
        case TagCode::Metadata: return "Metadata";
        case TagCode::DoABC: return "DoABC";
        case TagCode::DefineShape4: return "DefineShape4";
        case TagCode::DefineMorphShape2: return "DefineMorphShape2";
        case TagCode::DefineSceneAndFrameLabelData: return "DefineSceneAndFrameLabelData";
        case TagCode::DefineFontName: return "DefineFontName";
        case TagCode::StartSound2: return "StartSound2";
        case TagCode::DefineBitsJPEG4: return "DefineBitsJPEG4";
    }
    // Codes with no case, such as 999, come out as "Tag999", so any 16-bit value gets a name and
    // an unknown code never makes this function fail.
    return "Tag" + std::to_string(code);
}

// Written out: a defaulted comparison through the recursive variant sends clang 14 into endless recursion.
bool DefineSprite::operator==(const DefineSprite& o) const {
    // The cheap field checks run first, and the size test guarantees that o.tags has an element
    // for every index the loop below reads.
    if (id != o.id || frame_count != o.frame_count || tags.size() != o.tags.size()) return false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Comparing as TagVariant uses the variant's own operator==, which checks the active
        // alternative before comparing values. A nested sprite lands back in this operator, so the
        // comparison recurses once per level of nesting.
        if (!(static_cast<const TagVariant&>(tags[i]) == static_cast<const TagVariant&>(o.tags[i]))) return false;
    }
    return true;
}

namespace {

using detail::Overload;

// std::visit needs every overload to return the same type. Each lambda in Tag::code goes through
// this helper, so all of them yield std::uint16_t, matching the raw code an UnknownTag carries.
constexpr std::uint16_t c(TagCode t) { return static_cast<std::uint16_t>(t); }

}  // namespace

// Chooses the code to write from the record's type. Where one record type covers several tag
// codes, the version field picks among them. For example, a PlaceObject with version 1 or 2 is
// written as PlaceObject2, and only version 3 or more gives PlaceObject3; the plain PlaceObject
// code is never produced here.
std::uint16_t Tag::code() const {
    return std::visit(
        Overload{
            [](const ShowFrame&) { return c(TagCode::ShowFrame); },
            [](const PlaceObject& p) { return c(p.version >= 3 ? TagCode::PlaceObject3 : TagCode::PlaceObject2); },
            [](const RemoveObject2&) { return c(TagCode::RemoveObject2); },
            [](const DefineShape& s) {
                // Versions 1, 2 and 4 map directly. Version 3 and every other value fall to
                // DefineShape3, though write_shape rejects versions outside 1 to 4 before writing.
                switch (s.version) {
                    case 1: return c(TagCode::DefineShape);
                    case 2: return c(TagCode::DefineShape2);
                    case 4: return c(TagCode::DefineShape4);
                    default: return c(TagCode::DefineShape3);
                }
            },
            [](const DefineMorphShape& m) {
                // Version 1 or less gives the original morph code; version 2 and above gives the
                // second form.
                return c(m.version >= 2 ? TagCode::DefineMorphShape2 : TagCode::DefineMorphShape);
            },
            [](const DefineSprite&) { return c(TagCode::DefineSprite); },
            [](const DefineBitsJPEG2&) { return c(TagCode::DefineBitsJPEG2); },
            [](const DefineBitsJPEG3&) { return c(TagCode::DefineBitsJPEG3); },
            [](const DefineBitsLossless& b) {
                // In the same way, version 2 and above selects the lossless code with alpha.
                return c(b.version >= 2 ? TagCode::DefineBitsLossless2 : TagCode::DefineBitsLossless);
            },
            [](const DefineFont3&) { return c(TagCode::DefineFont3); },
            [](const DefineFontName&) { return c(TagCode::DefineFontName); },
            [](const DefineFontAlignZones&) { return c(TagCode::DefineFontAlignZones); },
            [](const DefineText& t) { return c(t.version >= 2 ? TagCode::DefineText2 : TagCode::DefineText); },
            [](const CSMTextSettings&) { return c(TagCode::CSMTextSettings); },
            [](const DefineEditText&) { return c(TagCode::DefineEditText); },
            [](const DefineSound&) { return c(TagCode::DefineSound); },
            [](const SoundStreamHead2&) { return c(TagCode::SoundStreamHead2); },
            [](const SetBackgroundColor&) { return c(TagCode::SetBackgroundColor); },
            [](const FileAttributes&) { return c(TagCode::FileAttributes); },
            [](const Metadata&) { return c(TagCode::Metadata); },
            [](const DefineSceneAndFrameLabelData&) { return c(TagCode::DefineSceneAndFrameLabelData); },
            [](const SymbolClass&) { return c(TagCode::SymbolClass); },
            [](const ExportAssets&) { return c(TagCode::ExportAssets); },
            [](const DoABC&) { return c(TagCode::DoABC); },
            [](const UnknownTag& u) { return u.code; },
        },
        static_cast<const TagVariant&>(*this));
}

// Compresses the whole span in one call at the given zlib level and returns only the bytes
// produced. Any result other than Z_OK becomes a std::runtime_error.
std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> data, int level) {
    // compressBound gives the worst-case output size for this input length, so the buffer always
    // has room for whatever compress2 writes.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    // compress2 reads size as the buffer's capacity and overwrites it with the number of bytes
    // actually written.
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        throw std::runtime_error("zlib: compression failed");
    }
    // Shrinks the vector from the worst-case bound to the real compressed length.
    out.resize(size);
    return out;
}

}  // namespace swf
