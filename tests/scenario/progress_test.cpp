// Levels, enemy fire, the end of a game and what a restart leaves behind.
#include <gtest/gtest.h>

#include "scenario.hpp"

namespace scenario {
namespace {

}  // namespace
}  // namespace scenario
