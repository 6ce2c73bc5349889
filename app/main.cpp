// quarnyx: plays the game in a window, or headless for tests (see --help).
#include "game/register.hpp"
#include "host/hosts.hpp"
#include "starfield/register.hpp"

int main(int argc, char** argv) {
    host::Game game;
    game.registerClasses = [](runtime::ClassRegistry& registry) {
        starfield::registerClasses(registry);
        game::registerClasses(registry);
    };
    return host::run(argc, argv, game);
}
