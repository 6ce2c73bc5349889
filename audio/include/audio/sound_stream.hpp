#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/decode.hpp"
#include "audio/mp3.hpp"

namespace audio {

// One playback's view of a streamed sound: decodes its MP3 data and resamples just ahead of
// where it is read, keeping only a short window. Reading on from where the last read ended
// costs only the new part; a read further back (a loop) starts the decoder again from the top,
// and one further on decodes its way there. Everything is allocated on construction.
class SoundStream {
public:
    explicit SoundStream(std::shared_ptr<const DecodedSound> sound);

    // Output frames [from, from + frames) of the sound, interleaved with channels() channels.
    // Frames past the end are silence.
    void read(std::uint64_t from, std::int16_t* out, std::size_t frames);
    int channels() const { return static_cast<int>(ch_); }

private:
    std::int64_t inputEnd() const { return bufStart_ + static_cast<std::int64_t>(bufFrames_); }
    void restart(std::int64_t input);
    void fillTo(std::int64_t end);

    std::shared_ptr<const DecodedSound> sound_;
    const StreamSource& src_;
    std::size_t ch_;
    std::size_t taps_;
    Mp3Decoder decoder_;

    std::vector<float> buf_;  // input frames [bufStart_, bufStart_ + bufFrames_)
    std::size_t capacity_;    // in frames
    std::int64_t bufStart_ = 0;
    std::size_t bufFrames_ = 0;

    const float* pending_ = nullptr;  // the decoder's last frame
    std::size_t pendingFrames_ = 0;
    int pendingChannels_ = 0;
    std::uint64_t pendingRaw_ = 0;  // raw index of its first sample
    bool decoderDone_ = false;
};

}  // namespace audio
