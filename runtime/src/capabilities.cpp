/*
 * Reports the player's capabilities, most of them as fixed answers. Language comes from the POSIX
 * locale variables and os from uname. Screen figures come from the current player's config, or
 * from a default-constructed PlayerConfig when no player is running. serverString joins all of
 * these into one ampersand-separated string of key=value pairs, with t/f for flags.
 */
#include "flash/system/capabilities.hpp"

#include <sys/utsname.h>

#include <cstdlib>

#include "runtime/player.hpp"

namespace flash::system {

namespace {
// Returns the active player's config, or else a function-local static default, so callers always
// get a valid reference.
const runtime::PlayerConfig& cfg() {
    static const runtime::PlayerConfig defaults;
    auto* p = runtime::Player::current();
    return p ? p->config() : defaults;
}
std::string envLanguage() {
    // Checks the variables in precedence order and skips unset or empty ones, so the first one
    // that is set decides.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s(v);
        // A C or POSIX locale names no language, so the search stops here and returns en without
        // consulting lower-priority variables.
        if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) break;
        // Keeps only the part before the first _, . or @, so en_GB.UTF-8 yields en.
        return s.substr(0, s.find_first_of("_.@"));
    }
    return "en";
}
}  // namespace

bool Capabilities::avHardwareDisable() { return true; }  // no camera or microphone access here
bool Capabilities::hasAccessibility() { return false; }
bool Capabilities::hasAudio() { return true; }
bool Capabilities::hasAudioEncoder() { return false; }
bool Capabilities::hasEmbeddedVideo() { return false; }
bool Capabilities::hasIME() { return false; }
bool Capabilities::hasMP3() { return true; }
bool Capabilities::hasPrinting() { return false; }
bool Capabilities::hasScreenBroadcast() { return false; }
bool Capabilities::hasScreenPlayback() { return false; }
bool Capabilities::hasStreamingAudio() { return false; }
bool Capabilities::hasStreamingVideo() { return false; }
bool Capabilities::hasTLS() { return false; }
bool Capabilities::hasVideoEncoder() { return false; }
bool Capabilities::isDebugger() { return false; }
bool Capabilities::isEmbeddedInAcrobat() { return false; }
std::string Capabilities::language() { return envLanguage(); }
bool Capabilities::localFileReadDisable() { return false; }
std::string Capabilities::manufacturer() { return "Quarnyx Linux"; }
std::string Capabilities::maxLevelIDC() { return ""; }
std::string Capabilities::os() {
    struct utsname u;
    // Appends the kernel release from uname; if uname fails, only the bare platform name is
    // returned.
    if (::uname(&u) == 0) return std::string("Linux ") + u.release;
    return "Linux";
}
double Capabilities::pixelAspectRatio() { return 1; }
std::string Capabilities::playerType() { return "Desktop"; }
std::string Capabilities::screenColor() { return "color"; }
double Capabilities::screenDPI() { return cfg().screenDPI; }
double Capabilities::screenResolutionX() { return cfg().screenResolutionX; }
double Capabilities::screenResolutionY() { return cfg().screenResolutionY; }
std::string Capabilities::serverString() {
    // Maps each boolean to the single letter t or f.
    auto b = [](bool v) { return v ? "t" : "f"; };
    // The field order and keys are fixed here, and WD and DF carry literal values rather than
    // queried flags.
    return std::string("A=") + b(hasAudio()) + "&SA=" + b(hasStreamingAudio()) + "&SV=" + b(hasStreamingVideo()) +
           "&EV=" + b(hasEmbeddedVideo()) + "&MP3=" + b(hasMP3()) + "&AE=" + b(hasAudioEncoder()) +
           "&VE=" + b(hasVideoEncoder()) + "&ACC=" + b(hasAccessibility()) + "&PR=" + b(hasPrinting()) +
           "&SP=" + b(hasScreenPlayback()) + "&SB=" + b(hasScreenBroadcast()) + "&DEB=" + b(isDebugger()) +
           "&V=" + version() + "&M=" + manufacturer() + "&R=" + numberToString(screenResolutionX()) + "x" +
           numberToString(screenResolutionY()) + "&DP=" + numberToString(screenDPI()) + "&COL=" + screenColor() +
           "&AR=" + numberToString(pixelAspectRatio()) + "&OS=" + os() + "&L=" + language() +
           "&PT=" + playerType() + "&AVD=" + b(avHardwareDisable()) + "&LFD=" + b(localFileReadDisable()) +
           "&WD=f&TLS=" + b(hasTLS()) + "&ML=" + maxLevelIDC() + "&DF=" + "t&IME=" + b(hasIME());
}
std::string Capabilities::touchscreenType() { return "finger"; }
std::string Capabilities::version() { return "LNX 2,7,0,0"; }
// A one-element list holding the same value as language.
std::vector<std::string> Capabilities::languages() { return {language()}; }
// Chosen by compile-time architecture macros, so 64-bit x86 also reports x86, and any unrecognised
// target falls back to x86.
std::string Capabilities::cpuArchitecture() {
#if defined(__x86_64__) || defined(__i386__)
    return "x86";
#elif defined(__arm__) || defined(__aarch64__)
    return "ARM";
#elif defined(__powerpc__)
    return "PowerPC";
#else
    return "x86";
#endif
}
// Derived from this build's pointer size, so for 4- or 8-byte pointers exactly one of the pair is
// true.
bool Capabilities::supports32BitProcesses() { return sizeof(void*) == 4; }
bool Capabilities::supports64BitProcesses() { return sizeof(void*) == 8; }

}  // namespace flash::system
