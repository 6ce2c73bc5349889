/*
 * Resolves class names through the current player's registry, or through an empty one (so the
 * lookup throws) when no player runs; getTimer returns the player's clock as an int, or 0.
 */
#include "flash/utils/get_definition_by_name.hpp"

#include "runtime/player.hpp"

namespace flash::utils {

Ref<Class> getDefinitionByName(const std::string& name) {
    static const runtime::ClassRegistry none;
    auto* p = runtime::Player::current();
    return make<Class>(name, (p ? p->classes() : none).require(name));
}

std::string getQualifiedClassName(const Object& o) { return o.className(); }

int getTimer() {
    auto* p = runtime::Player::current();
    return p ? static_cast<int>(p->now()) : 0;
}

}  // namespace flash::utils
