/*
 * Writes 16-bit PCM WAV files. open writes a 44-byte header with zero sizes. write appends samples
 * in little-endian order while counting bytes. close seeks back to rewrite the header with the
 * final sizes before closing the file. Failures along the way are remembered in failed_ and
 * reported by close.
 */
#include "audio/wav.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace audio {

namespace {

// Stores the low 16 bits of v, low byte first; put32 writes the low half first.
void put16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}
void put32(unsigned char* p, std::uint32_t v) {
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

// The canonical 44-byte header: RIFF, "fmt " (PCM), "data".
void header(unsigned char* h, int rate, int channels, std::uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size covers everything after these first 8 bytes: the 36 header bytes that follow,
    // plus the data.
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, static_cast<std::uint32_t>(channels));
    put32(h + 24, static_cast<std::uint32_t>(rate));
    // Byte rate and block align for 16-bit samples: 44100 Hz stereo gives 176400 and 4.
    put32(h + 28, static_cast<std::uint32_t>(rate * channels * 2));
    put16(h + 32, static_cast<std::uint32_t>(channels * 2));
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, int rate, int channels) {
    // Finalises any file still open before starting a new one.
    close();
    failed_ = false;
    error_.clear();
    dataBytes_ = 0;
    rate_ = rate;
    channels_ = channels;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error_ = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char h[44];
    header(h, rate, channels, 0);
    // A short header write still returns true here; close reports it.
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    return true;
}

void WavWriter::write(const std::int16_t* samples, std::size_t count) {
    if (!file_ || count == 0) return;
    // Little-endian on disk whatever the machine.
    unsigned char buf[4096];
    while (count > 0) {
        // count is in samples, not frames; buf holds 2048 of them per batch.
        const std::size_t n = std::min(count, sizeof buf / 2);
        for (std::size_t i = 0; i < n; ++i) put16(buf + 2 * i, static_cast<std::uint16_t>(samples[i]));
        if (std::fwrite(buf, 2, n, file_) != n) failed_ = true;
        dataBytes_ += 2 * n;
        samples += n;
        count -= n;
    }
}

bool WavWriter::close() {
    // Already closed or never opened: returns the outcome of the last file and leaves error_ as it
    // is.
    if (!file_) return !failed_;
    // RIFF sizes are 32-bit: a longer recording keeps its data but caps the header.
    const std::uint64_t cap = std::numeric_limits<std::uint32_t>::max() - 36;
    // The cap keeps 36 + bytes within 32 bits for the RIFF size field.
    const auto bytes = static_cast<std::uint32_t>(dataBytes_ > cap ? cap : dataBytes_);
    unsigned char h[44];
    header(h, rate_, channels_, bytes);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_ && error_.empty()) error_ = "writing the WAV file failed";
    return !failed_;
}

}  // namespace audio
