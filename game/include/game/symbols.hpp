// Library symbols that are pictures or sounds and nothing more: each class only
// binds its linkage name. Instances are open (they accept named values).
#pragma once

#include "flash/display/movie_clip.hpp"
#include "flash/media/sound.hpp"

namespace game {

// Each expansion defines a MovieClip subclass. The # operator turns the argument into the string
// given to MovieClip, so the runtime name always equals the C++ class name: PlayButton_2 passes
// "PlayButton_2". Renaming a class here also changes the name it binds.
#define QUARNYX_PICTURE_CLASS(Name)                                  \
    class Name : public flash::display::MovieClip {                  \
    public:                                                          \
        Name() : MovieClip(#Name) {}                                 \
        bool isDynamic() const override { return true; }             \
    };

// Names are used exactly as written, including the Backgroung_Space_ spelling. showLevelBackground
// in quarnyx.cpp looks the background class up by "Backgroung_Space_" plus the level number, so
// level n needs a class Backgroung_Space_n here.
QUARNYX_PICTURE_CLASS(PlayButton)
QUARNYX_PICTURE_CLASS(PlayButton_2)
QUARNYX_PICTURE_CLASS(TheGame)
QUARNYX_PICTURE_CLASS(GameOver)
QUARNYX_PICTURE_CLASS(YouWon)
QUARNYX_PICTURE_CLASS(NextLevel)
QUARNYX_PICTURE_CLASS(Spaceship)
QUARNYX_PICTURE_CLASS(Ship)
QUARNYX_PICTURE_CLASS(Backgroung_Space_1)
QUARNYX_PICTURE_CLASS(Backgroung_Space_2)
QUARNYX_PICTURE_CLASS(Backgroung_Space_3)
QUARNYX_PICTURE_CLASS(Backgroung_Space_4)
QUARNYX_PICTURE_CLASS(Brennik)
QUARNYX_PICTURE_CLASS(Brennik_2)
#undef QUARNYX_PICTURE_CLASS

#define QUARNYX_SOUND_CLASS(Name)                                    \
    class Name : public flash::media::Sound {                        \
    public:                                                          \
        Name() : Sound(#Name) {}                                     \
        bool isDynamic() const override { return true; }             \
    };

QUARNYX_SOUND_CLASS(TIE_Fly3)
QUARNYX_SOUND_CLASS(TIE_Fly2)
QUARNYX_SOUND_CLASS(SW_Blaster)
QUARNYX_SOUND_CLASS(SeismicCharge)
QUARNYX_SOUND_CLASS(MusicIsMyLife)
QUARNYX_SOUND_CLASS(SoundExplosion)
QUARNYX_SOUND_CLASS(ATST_ChinGuns)
#undef QUARNYX_SOUND_CLASS

}  // namespace game
