#pragma once
// The asset library's content made by code: pictures, sounds and glyph outlines.
#include "assets/glyphs.hpp"
#include "assets/pictures.hpp"
#include "assets/sounds.hpp"
