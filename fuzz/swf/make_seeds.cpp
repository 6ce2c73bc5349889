// Writes the fuzzer's seed corpus into the given folder.
#include <cstdio>
#include <fstream>
#include <string>

#include "samples.hpp"

// Needs exactly one argument, the folder; otherwise it prints usage and returns 2. Each seed is
// written as folder/name in binary, and the first file that fails ends the run with status 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: swf_make_seeds <dir>\n");
        return 2;
    }
    for (const auto& [name, bytes] : swf::samples::seed_files()) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One check after the write catches both a file that would not open and a write that
        // failed; files written before it stay on disk.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
