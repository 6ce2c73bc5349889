#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace audio {

// Streams 16-bit PCM into a RIFF/WAVE file; the header's sizes are filled in by close().
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False (with error() set) when the file cannot be created.
    bool open(const std::string& path, int rate, int channels);
    bool isOpen() const { return file_ != nullptr; }
    void write(const std::int16_t* samples, std::size_t count);
    // Finishes the header; false when any write failed.
    bool close();
    const std::string& error() const { return error_; }
    std::uint64_t dataBytes() const { return dataBytes_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t dataBytes_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace audio
