#pragma once

#include "flash/filters/bitmap_filter.hpp"
