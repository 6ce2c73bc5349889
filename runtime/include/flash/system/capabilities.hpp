// What the device reports about itself.
#pragma once

#include <string>
#include <vector>

namespace flash::system {

// All members are static and the struct holds no data, so callers ask the type itself and nothing
// is ever constructed. Each answer comes from its definition each time it is called, not from a
// stored value here.
struct Capabilities {
    static bool avHardwareDisable();
    static bool hasAccessibility();
    static bool hasAudio();
    static bool hasAudioEncoder();
    static bool hasEmbeddedVideo();
    static bool hasIME();
    static bool hasMP3();
    static bool hasPrinting();
    static bool hasScreenBroadcast();
    static bool hasScreenPlayback();
    static bool hasStreamingAudio();
    static bool hasStreamingVideo();
    static bool hasTLS();
    static bool hasVideoEncoder();
    static bool isDebugger();
    static bool isEmbeddedInAcrobat();
    static std::string language();
    static bool localFileReadDisable();
    static std::string manufacturer();
    static std::string maxLevelIDC();
    static std::string os();
    static double pixelAspectRatio();
    static std::string playerType();
    static std::string screenColor();
    static double screenDPI();
    static double screenResolutionX();
    static double screenResolutionY();
    static std::string serverString();
    static std::string touchscreenType();
    static std::string version();
    // Gives a list of languages, while language gives a single string.
    static std::vector<std::string> languages();
    static std::string cpuArchitecture();
    // Asked separately from 64-bit support, so a device may report both as true.
    static bool supports32BitProcesses();
    static bool supports64BitProcesses();
};

}  // namespace flash::system
