/*
 * Registers the three star classes with the runtime class registry, each under its own type name.
 */
#include "starfield/stars.hpp"

namespace starfield {

void registerClasses(runtime::ClassRegistry& registry) {
    registry.registerClass<StarSmall>("StarSmall");
    registry.registerClass<StarNormal>("StarNormal");
    registry.registerClass<StarLarge>("StarLarge");
}

}  // namespace starfield
