// Writes every picture as PNG and every sound as WAV into a folder, to look at and listen to.
//   quarnyx_assets_preview OUT_DIR [--pcm] [--only NAME]
// --pcm writes the synthesized PCM instead of the decoded MP3.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "assets/content.hpp"
#include "audio/mp3.hpp"

namespace fs = std::filesystem;
using namespace quarnyx::assets;

namespace {

// Appends the value as four bytes, most significant first, the byte order PNG uses: 0x0A0B0C0D
// becomes 0A 0B 0C 0D.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}

// The length counts only the data, while the CRC covers the four type bytes and the data, so both
// are gathered in `body` before the checksum.
void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// RGBA, 8 bits, no filtering: small enough to read and good enough to look at.
std::vector<std::uint8_t> png(int w, int h, const std::vector<std::uint8_t>& rgba) {
    // Each row gets a leading filter byte 0 (none) before its w * 4 RGBA bytes, so `raw` holds h *
    // (w * 4 + 1) bytes; `rgba` must hold at least w * h * 4 bytes.
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(h) * (w * 4 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y) * w * 4,
                   rgba.begin() + static_cast<std::ptrdiff_t>(y + 1) * w * 4);
    }
    // compressBound gives the worst-case size; compress2 writes the real size back into `size`,
    // and the buffer is then cut to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> z(size);
    if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib failed");
    z.resize(size);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(w));
    put32(ihdr, static_cast<std::uint32_t>(h));
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods all 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a file that could not be opened fails here too.
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

// Writes a 44-byte PCM WAV header and then the samples, 16-bit little-endian; `s` is already
// interleaved when `channels` is 2.
std::vector<std::uint8_t> wav(int rate, int channels, const std::vector<std::int16_t>& s) {
    std::vector<std::uint8_t> out;
    auto le = [&](std::uint32_t x, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    std::uint32_t bytes = static_cast<std::uint32_t>(s.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size excludes its own tag and this field: 36 header bytes after them plus the data.
    le(36 + bytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(16, 4);
    le(1, 2);
    le(static_cast<std::uint32_t>(channels), 2);
    le(static_cast<std::uint32_t>(rate), 4);
    // Byte rate and block align for 16-bit samples: 44100 Hz stereo gives 176400 bytes a second
    // and 4 bytes a frame.
    le(static_cast<std::uint32_t>(rate * channels * 2), 4);
    le(static_cast<std::uint32_t>(channels * 2), 2);
    le(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    le(bytes, 4);
    for (std::int16_t v : s) le(static_cast<std::uint16_t>(v), 2);
    return out;
}

// Decodes bare MP3 frames and drops the leading delay.
std::vector<std::int16_t> decode(const EncodedSound& snd) {
    const audio::Mp3Pcm raw = audio::decodeMp3(snd.mp3.data(), snd.mp3.size(), snd.stereo ? 2 : 1);
    const std::size_t ch = snd.stereo ? 2 : 1;
    // Both counts are clamped so that a short decode gives fewer samples rather than reading past
    // the end. For example, seekSamples 100 in stereo with 1000 raw values and sampleCount 300
    // gives skip 200 and keep min(800, 600) = 600.
    const std::size_t skip = std::min(static_cast<std::size_t>(snd.seekSamples) * ch, raw.samples.size());
    const std::size_t keep = std::min(raw.samples.size() - skip, static_cast<std::size_t>(snd.sampleCount) * ch);
    std::vector<std::int16_t> pcm(keep);
    std::transform(raw.samples.begin() + static_cast<std::ptrdiff_t>(skip),
                   raw.samples.begin() + static_cast<std::ptrdiff_t>(skip + keep), pcm.begin(), audio::toPcm16);
    return pcm;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " OUT_DIR [--pcm] [--only NAME]\n";
        // Exit code 2 means a usage error; 1 means a failure while making or writing the files.
        return 2;
    }
    fs::path dir = argv[1];
    bool rawPcm = false;
    std::string only;
    // Unknown arguments are ignored, and so is a trailing --only that has no name after it.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pcm") == 0) rawPcm = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    }
    fs::create_directories(dir);
    using Clock = std::chrono::steady_clock;
    // The first exception ends the run with code 1; files already written stay in the folder.
    try {
        for (const auto& m : pictureMakers()) {
            // An exact name match, applied to pictures and sounds alike, so a single name selects
            // items from either list.
            if (!only.empty() && only != m.name) continue;
            auto t0 = Clock::now();
            Picture p = m.make();
            // The encoding is timed and only its size is reported; the PNG is made from the
            // picture before encoding.
            EncodedPicture e = encode(p, 85);
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            writeFile(dir / (std::string(m.name) + ".png"), png(p.width, p.height, p.rgba));
            std::printf("%-20s %4dx%-4d %s jpeg %7zu B  %7.1f ms\n", std::string(m.name).c_str(), p.width, p.height,
                        p.hasAlpha ? "alpha" : "     ", e.jpeg.size(), ms);
        }
        for (const auto& m : soundMakers()) {
            if (!only.empty() && only != m.name) continue;
            auto t0 = Clock::now();
            Pcm pcm = m.synthesize();
            auto t1 = Clock::now();
            EncodedSound snd = encodeMp3(pcm);
            auto t2 = Clock::now();
            // With --pcm the synthesized samples are written as they are; otherwise the MP3 is
            // decoded and trimmed. The header takes its rate and layout from `snd` either way.
            auto samples = rawPcm ? pcm.samples : decode(snd);
            writeFile(dir / (std::string(m.name) + ".wav"), wav(snd.rateHz, snd.stereo ? 2 : 1, samples));
            std::printf("%-20s %5d Hz %s %8u samples seek %4d mp3 %7zu B  synth %6.1f ms  encode %6.1f ms\n",
                        std::string(m.name).c_str(), snd.rateHz, snd.stereo ? "stereo" : "mono  ", snd.sampleCount,
                        snd.seekSamples, snd.mp3.size(),
                        std::chrono::duration<double, std::milli>(t1 - t0).count(),
                        std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
    } catch (const std::exception& ex) {
        std::cerr << "preview: " << ex.what() << "\n";
        return 1;
    }
    return 0;
}
