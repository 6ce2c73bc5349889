// Sound records that do not hold what they declare, played by the real program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "scenario.hpp"
#include "swf/swf.hpp"

namespace scenario {
namespace {

// The built library with the enemies' blaster made an uncompressed record (16-bit stereo,
// 44100 Hz) that declares an hour of samples over 5 ms of data.
fs::path libraryWithAnHourLongBlaster(const fs::path& dir) {
    std::ifstream in(QUARNYX_LIBRARY, std::ios::binary);
    swf::Movie movie = swf::read(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    int blaster = -1;
    for (const auto& tag : movie.tags)
        if (const auto* c = std::get_if<swf::SymbolClass>(&tag))
            for (const auto& s : c->symbols)
                if (s.name == "SW_Blaster") blaster = s.id;
    bool changed = false;
    for (auto& tag : movie.tags)
        if (auto* s = std::get_if<swf::DefineSound>(&tag); s && s->id == blaster) {
            s->format = swf::SoundFormat::UncompressedLittleEndian;
            s->rate = 3;
            s->stereo = true;
            s->is_16bit = true;
            s->sample_count = 3600u * 44100u;
            s->seek_samples = 0;
            s->data.assign(220 * 4, 0x20);
            changed = true;
        }
    EXPECT_TRUE(changed) << "no DefineSound bound to SW_Blaster";
    const auto bytes = swf::write(movie);
    const fs::path path = dir / "hour.swf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

long countLines(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    long n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The enemies fire from 12 s on. The record is reported once, as not played, and every shot goes
// on without an error in the firing listener, under a memory limit as on a small device (the
// sanitizers reserve more address space than any such limit allows).
TEST(Sound, ARecordDeclaringAnHourIsReportedOnceAndTheGamePlaysOn) {
    Workdir w;
    RunSpec plan(15000, startScript());
    plan.withLibrary(libraryWithAnHourLongBlaster(w.path()));
#ifndef __SANITIZE_ADDRESS__
    plan.through("prlimit --as=2000000000");
#endif
    const Outcome r = w.run(plan);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GE(r.soundsOf("SW_Blaster").size(), 2u);
    EXPECT_EQ(countLines(r.err, "quarnyx: sound SW_Blaster: "), 1) << r.err;
    EXPECT_EQ(countLines(r.err, "format 3 (uncompressed), is not supported"), 1) << r.err;
}

}  // namespace
}  // namespace scenario
