// quarnyx_assets_builder OUTPUT.swf: writes the game's asset library.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "library.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.swf\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    try {
        const std::vector<std::uint8_t> bytes = swf::write(quarnyx::builder::buildLibrary());
        // Write beside the target and rename, so an interrupted build never leaves half a library.
        if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path());
        std::filesystem::path tmp = out;
        tmp += ".tmp";
        {
            std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!file) throw std::runtime_error("cannot write " + tmp.string());
        }
        std::filesystem::rename(tmp, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnyx_assets_builder: %s\n", e.what());
        return 1;
    }
    return 0;
}
