// Screen helpers of the document class: the capability sheet, centring and
// physical lengths in pixels.
#include <cmath>

#include "flash/system/capabilities.hpp"
#include "flash/text/text_field.hpp"
#include "game/quarnyx.hpp"

namespace game {

namespace {
// These overloads turn each capability value into text. Booleans become true or false and numbers
// go through numberToString. Lists are joined with commas and no spaces, so {"en","fr"} gives
// "en,fr", and an empty list gives an empty string.
std::string text(bool b) { return b ? "true" : "false"; }
std::string text(const std::string& s) { return s; }
std::string text(double d) { return flash::numberToString(d); }
std::string text(const std::vector<std::string>& list) {
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) joined += ',';
        joined += list[i];
    }
    return joined;
}
}  // namespace

// Builds an 800x480 white text field listing each capability as "name: value" on its own line,
// then adds it above the game's other children. LEFT auto-size with word wrap lets the field's
// height grow to fit the text.
void Quarnyx::showCapabilities() {
    using C = flash::system::Capabilities;
    auto field = flash::make<flash::text::TextField>();
    field->setHeight(480);
    field->setWidth(800);
    field->setBackground(true);
    field->setBackgroundColor(0xFFFFFF);
    field->setAutoSize(flash::text::TextFieldAutoSize::LEFT);
    field->setWordWrap(true);
    const std::string sheet =
        "avHardwareDisable: " + text(C::avHardwareDisable()) + "\nhasAccessibility: " + text(C::hasAccessibility()) +
        "\nhasAudio: " + text(C::hasAudio()) + "\nhasAudioEncoder: " + text(C::hasAudioEncoder()) +
        "\nhasEmbeddedVideo: " + text(C::hasEmbeddedVideo()) + "\nhasIME: " + text(C::hasIME()) +
        "\nhasMP3: " + text(C::hasMP3()) + "\nhasPrinting: " + text(C::hasPrinting()) +
        "\nhasScreenBroadcast: " + text(C::hasScreenBroadcast()) +
        "\nhasScreenPlayback: " + text(C::hasScreenPlayback()) +
        "\nhasStreamingAudio: " + text(C::hasStreamingAudio()) +
        "\nhasStreamingVideo: " + text(C::hasStreamingVideo()) + "\nhasTLS: " + text(C::hasTLS()) +
        "\nhasVideoEncoder: " + text(C::hasVideoEncoder()) + "\nisDebugger: " + text(C::isDebugger()) +
        "\nisEmbeddedInAcrobat: " + text(C::isEmbeddedInAcrobat()) + "\nlanguage: " + text(C::language()) +
        "\nlocalFileReadDisable: " + text(C::localFileReadDisable()) +
        "\nmanufacturer: " + text(C::manufacturer()) + "\nmaxLevelIDC: " + text(C::maxLevelIDC()) +
        "\nos: " + text(C::os()) + "\npixelAspectRatio: " + text(C::pixelAspectRatio()) +
        "\nplayerType: " + text(C::playerType()) + "\nscreenColor: " + text(C::screenColor()) +
        "\nscreenDPI: " + text(C::screenDPI()) + "\nscreenResolutionX: " + text(C::screenResolutionX()) +
        "\nscreenResolutionY: " + text(C::screenResolutionY()) + "\nserverString: " + text(C::serverString()) +
        "\ntouchscreenType: " + text(C::touchscreenType()) + "\nversion: " + text(C::version()) +
        "\nlanguages: " + text(C::languages()) + "\ncpuArchitecture: " + text(C::cpuArchitecture()) +
        "\nsupports32BitProcesses: " + text(C::supports32BitProcesses()) +
        "\nsupports64BitProcesses: " + text(C::supports64BitProcesses());
    field->setText(sheet);
    addChild(field);
}

std::uint32_t Quarnyx::inchesToPixels(double inches) {
    // Rounds half up. For example, 160 dpi and 0.3 in give floor(48 + 0.5) = 48 pixels.
    return flash::toUint32(std::floor(flash::system::Capabilities::screenDPI() * inches + 0.5));
}

std::uint32_t Quarnyx::mmToPixels(double millimetres) {
    // Converts millimetres through 25.4 mm per inch. For example, 160 dpi and 10 mm give 62.99,
    // and floor(63.49) = 63.
    return flash::toUint32(std::floor(flash::system::Capabilities::screenDPI() * (millimetres / 25.4) + 0.5));
}

void Quarnyx::center(flash::display::DisplayObject* target, flash::display::DisplayObject* container) {
    flash::checked(target);
    flash::checked(container);
    // x puts the target's centre on the container's horizontal centre. For example, widths 800 and
    // 200 give x 300.
    target->setX(container->width() / 2 + target->width() / (-2));
    target->setY(container->height() / 2 + target->height() / 2);
}

}  // namespace game
