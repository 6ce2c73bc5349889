#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace audio {

// mpg123 over MP3 data held in memory, one MP3 frame at a time, as float samples at the data's own
// rate. The output is the decoder's raw output: nothing is trimmed (no gapless handling), so the
// caller's seek count accounts for the coder's delays. The data must outlive the decoder.
// Construction allocates; decoding frame by frame does not, so it may run on an audio callback.
//
// Only MPEG layer III frames are decoded. In MP3 data a frame of another layer can only be damage
// that happens to look like a header, and mpg123's layer II code prints to standard error, quiet
// or not; such frames are passed over, counted, and give no samples.
class Mp3Decoder {
public:
    Mp3Decoder(const std::uint8_t* data, std::size_t size);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // The next decoded MP3 frame, `frames` samples per channel interleaved in `samples` (valid
    // until the next call). False at the end of the data or on an error that stops decoding.
    bool next(const float*& samples, std::size_t& frames);
    // The next frame's samples per channel, without decoding it: the same frames and the same
    // end as next() meets, for a fraction of the work.
    bool skip(std::size_t& frames);
    // Raw index of the first sample of the frame next() or skip() gave last: the samples of the
    // frames before it, end to end.
    std::uint64_t position() const { return position_; }
    // Frames of another layer passed over so far.
    std::size_t foreignFrames() const { return foreignFrames_; }
    // Starts over from the first frame. (The decoder's own seeking refills its state only
    // approximately, so a reader that wants the same samples as a straight run decodes its way.)
    void restart();

    int rate() const { return rate_; }          // 0 until the first frame decoded
    int channels() const { return channels_; }  // 0 until the first frame decoded
    // Why decoding stopped early; empty while all is well and at a clean end.
    const std::string& error() const { return error_; }

    // Called by mpg123 through the handle.
    std::size_t readData(void* out, std::size_t n);
    std::int64_t seekData(std::int64_t offset, int whence);

private:
    void open();
    // Parses the next layer III frame; false at the end or on an error.
    bool advance();

    mpg123_handle_struct* mh_ = nullptr;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;  // raw samples of the frames given so far
    std::size_t foreignFrames_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    bool ended_ = false;
    std::string error_;
};

// Raw output of a whole stream, interleaved at its own rate and channel count.
struct Mp3Pcm {
    int rate = 0;      // 0 when no frame decoded
    int channels = 0;
    std::vector<float> samples;
    std::string error;  // why decoding stopped early, if it did

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};
// `channels` 1 or 2 lays the output out so (mixing down or spreading); 0 keeps the data's own count.
Mp3Pcm decodeMp3(const std::uint8_t* data, std::size_t size, int channels = 0);

// Appends `frames` frames of `from` channels to `out`, laid out with `to` channels.
void appendFrames(std::vector<float>& out, const float* in, std::size_t frames, int from, int to);

// Float sample (full scale 1) to 16-bit PCM, rounded and clamped.
std::int16_t toPcm16(float x);

}  // namespace audio
