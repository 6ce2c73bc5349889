// quarnyx: plays the game in a window, or headless for tests (see --help).
#include "game/register.hpp"
#include "host/hosts.hpp"

int main(int argc, char** argv) {
    host::Game game;
    game.registerClasses = game::registerClasses;
    game.requirements = game::libraryRequirements();
    return host::run(argc, argv, game);
}
