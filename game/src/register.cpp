/*
 * Registers every class the game makes by name, starfield's first, in a runtime::ClassRegistry,
 * and derives from that same registration what the game's library must hold. libraryRequirements()
 * fills a registry of its own with registerClasses() and reads back which classes are made from
 * symbols. It pairs each with Quarnyx::mostAtOnce() to say how many copies may exist together. It
 * then adds the Label class and the named clips and labels the game looks up on its timeline.
 */
#include "game/register.hpp"

#include <algorithm>

#include "game/bomb_button.hpp"
#include "game/game_objects.hpp"
#include "game/quarnyx.hpp"
#include "game/symbols.hpp"
#include "starfield/stars.hpp"

namespace game {

// Filling the registry given here is shared: the host's Game registration and
// libraryRequirements() both go through this one function.
void registerClasses(runtime::ClassRegistry& registry) {
    starfield::registerClasses(registry);
    registry.registerClass<Quarnyx>("Quarnyx");
    registry.registerClass<Enemy>("Enemy");
    // The shots are made with their id, place and speed: by name they cannot be made.
    registry.registerClassWithArguments<Shot>("Shot", 4);
    registry.registerClassWithArguments<Shot2>("Shot2", 4);
    registry.registerClass<Explosion>("Explosion");
    registry.registerClass<SeismicExplosion>("SeismicExplosion");
    registry.registerClass<Quarnyx_fla::commandButton_bomb_5>("Quarnyx_fla.commandButton_bomb_5");

    registry.registerClass<PlayButton>("PlayButton");
    registry.registerClass<PlayButton_2>("PlayButton_2");
    registry.registerClass<TheGame>("TheGame");
    registry.registerClass<GameOver>("GameOver");
    registry.registerClass<YouWon>("YouWon");
    registry.registerClass<NextLevel>("NextLevel");
    registry.registerClass<Spaceship>("Spaceship");
    registry.registerClass<Ship>("Ship");
    registry.registerClass<Backgroung_Space_1>("Backgroung_Space_1");
    registry.registerClass<Backgroung_Space_2>("Backgroung_Space_2");
    registry.registerClass<Backgroung_Space_3>("Backgroung_Space_3");
    registry.registerClass<Backgroung_Space_4>("Backgroung_Space_4");
    registry.registerClass<Brennik>("Brennik");
    registry.registerClass<Brennik_2>("Brennik_2");

    registry.registerClass<TIE_Fly3>("TIE_Fly3");
    registry.registerClass<TIE_Fly2>("TIE_Fly2");
    registry.registerClass<SW_Blaster>("SW_Blaster");
    registry.registerClass<SeismicCharge>("SeismicCharge");
    registry.registerClass<MusicIsMyLife>("MusicIsMyLife");
    registry.registerClass<SoundExplosion>("SoundExplosion");
    registry.registerClass<ATST_ChinGuns>("ATST_ChinGuns");
}

runtime::LibraryRequirements libraryRequirements() {
    using Kind = runtime::LibraryRequirements::Kind;
    runtime::LibraryRequirements needs;
    needs.documentClass = "Quarnyx";
    // Filled only to read back what the registrations record; no game object is made from it.
    runtime::ClassRegistry classes;
    registerClasses(classes);
    // Every class the game makes by name, from the registrations it is made through, each as
    // many times as the game keeps it at once.
    const auto most = Quarnyx::mostAtOnce();
    for (const auto& made : classes.madeFromSymbols()) {
        const std::string& name = made.first;
        // A name found in mostAtOnce() takes its count (Enemy gets the largest entry of
        // kEnemyNumberLevel); any other, such as "GameOver", is needed once.
        auto many = std::find_if(most.begin(), most.end(), [&name](const auto& m) { return m.first == name; });
        needs.classes.push_back({name, made.second, many == most.end() ? 1 : many->second, classes.needsArguments(name),
                                 classes.framesNeeded(name)});
    }
    // Added by hand with no argument and no frame count.
    needs.classes.push_back({"fl.controls.Label", Kind::Label, 1, false});
    for (const auto& clip : Quarnyx::kNamedClips) needs.instances.push_back({clip.name, Kind::Clip});
    for (const auto& label : Quarnyx::kNamedLabels) needs.instances.push_back({label.name, Kind::Label});
    // The bomb button's label is looked up inside the btn_charge instance, hence the dotted path.
    needs.instances.push_back({std::string("btn_charge.") + Quarnyx_fla::commandButton_bomb_5::kLabelName, Kind::Label});
    return needs;
}

}  // namespace game
