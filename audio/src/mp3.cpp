/*
 * Decodes MP3 held in memory frame by frame through mpg123, which reads the bytes through
 * callbacks on this object rather than from a file. Frames other than layer 3 are passed over and
 * counted. position and end track each frame's span in frames, and skip gives a frame's length
 * without decoding it. The free functions convert channel counts, decode a whole buffer, and turn
 * floats into 16-bit samples.
 */
#include "audio/mp3.hpp"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace audio {

namespace {

// mpg123 passes back the pointer given to mpg123_open_handle, which is the decoder itself.
ssize_t readCallback(void* self, void* out, size_t n) {
    return static_cast<ssize_t>(static_cast<Mp3Decoder*>(self)->readData(out, n));
}

off_t seekCallback(void* self, off_t offset, int whence) {
    return static_cast<off_t>(static_cast<Mp3Decoder*>(self)->seekData(offset, whence));
}

}  // namespace

// Null data is read as empty.
Mp3Decoder::Mp3Decoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {
    static std::once_flag once;
    // Library setup runs once per process, and only for API versions that still need it.
    std::call_once(once, [] {
#if MPG123_API_VERSION < 46
        mpg123_init();
#endif
    });
    int err = MPG123_OK;
    mh_ = mpg123_new(nullptr, &err);
    if (!mh_) {
        error_ = std::string("mpg123_new: ") + mpg123_plain_strerror(err);
        ended_ = true;
        return;
    }
    // Gapless trimming is off, so every frame yields its full sample count and positions count raw
    // samples, the same unit the seek counts use.
    mpg123_param(mh_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clearing all formats and then allowing every rate, mono or stereo, as 32-bit float keeps the
    // stream's own rate and channels while giving float output.
    mpg123_format_none(mh_);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_replace_reader_handle(mh_, &readCallback, &seekCallback, nullptr);
    open();
}

Mp3Decoder::~Mp3Decoder() {
    if (mh_) {
        mpg123_close(mh_);
        mpg123_delete(mh_);
    }
}

// Resets every counter, so a reopened handle starts again from the first byte.
void Mp3Decoder::open() {
    pos_ = 0;
    position_ = 0;
    end_ = 0;
    foreignFrames_ = 0;
    ended_ = false;
    error_.clear();
    if (mpg123_open_handle(mh_, this) != MPG123_OK) {
        error_ = std::string("mpg123_open: ") + mpg123_strerror(mh_);
        ended_ = true;
    }
}

std::size_t Mp3Decoder::readData(void* out, std::size_t n) {
    // Returns 0 at the end of the data, which mpg123 takes as the end of input.
    const std::size_t k = std::min(n, size_ - pos_);
    if (k > 0) std::memcpy(out, data_ + pos_, k);
    pos_ += k;
    return k;
}

std::int64_t Mp3Decoder::seekData(std::int64_t offset, int whence) {
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(pos_);
    else if (whence == SEEK_END) base = static_cast<std::int64_t>(size_);
    const std::int64_t to = base + offset;
    // Targets outside the data fail with -1 and leave the position unchanged.
    if (to < 0 || to > static_cast<std::int64_t>(size_)) return -1;
    pos_ = static_cast<std::size_t>(to);
    return to;
}

bool Mp3Decoder::advance() {
    while (!ended_) {
        const int ret = mpg123_framebyframe_next(mh_);
        // A format change still comes with a frame, so that frame is checked below like any other.
        if (ret == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh_, &rate, &channels, &encoding);
            rate_ = static_cast<int>(rate);
            channels_ = channels;
        } else if (ret != MPG123_OK) {
            ended_ = true;
            // Running out of data ends quietly; any other failure is kept in error_.
            if (ret != MPG123_DONE) error_ = std::string("mpg123: ") + mpg123_strerror(mh_);
            return false;
        }
        mpg123_frameinfo info{};
        if (mpg123_info(mh_, &info) == MPG123_OK && info.layer == 3) return true;
        ++foreignFrames_;
    }
    return false;
}

bool Mp3Decoder::next(const float*& samples, std::size_t& frames) {
    while (advance()) {
        off_t num = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        if (mpg123_framebyframe_decode(mh_, &num, &audio, &bytes) != MPG123_OK) {
            ended_ = true;
            error_ = std::string("mpg123: ") + mpg123_strerror(mh_);
            return false;
        }
        // Frames that yield no samples are passed over.
        if (bytes == 0 || channels_ <= 0) continue;
        samples = reinterpret_cast<const float*>(audio);
        // Bytes become frames by dividing by the float size and the channel count: 9216 stereo
        // bytes give 1152 frames.
        frames = bytes / sizeof(float) / static_cast<std::size_t>(channels_);
        position_ = end_;
        end_ += frames;
        return true;
    }
    return false;
}

bool Mp3Decoder::skip(std::size_t& frames) {
    while (advance()) {
        // The length comes from the frame header alone, which lets the survey count a whole sound
        // without decoding it.
        const int spf = mpg123_spf(mh_);
        if (spf <= 0 || channels_ <= 0) continue;
        frames = static_cast<std::size_t>(spf);
        position_ = end_;
        end_ += frames;
        return true;
    }
    return false;
}

// Starts over from the first byte; a decoder whose handle could not be created stays ended.
void Mp3Decoder::restart() {
    if (!mh_) return;
    mpg123_close(mh_);
    open();
}

// Equal counts are copied as they are, stereo to mono averages each pair, and mono to stereo
// doubles each sample; any other pairing appends nothing.
void appendFrames(std::vector<float>& out, const float* in, std::size_t frames, int from, int to) {
    if (from == to) {
        out.insert(out.end(), in, in + frames * static_cast<std::size_t>(from));
    } else if (from == 2 && to == 1) {
        for (std::size_t i = 0; i < frames; ++i) out.push_back(0.5f * (in[2 * i] + in[2 * i + 1]));
    } else if (from == 1 && to == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            out.push_back(in[i]);
            out.push_back(in[i]);
        }
    }
}

// A channels value of 0 or less keeps the first frame's count. Every later frame is converted to
// the count fixed by the first frame.
Mp3Pcm decodeMp3(const std::uint8_t* data, std::size_t size, int channels) {
    Mp3Pcm pcm;
    Mp3Decoder decoder(data, size);
    const float* samples = nullptr;
    std::size_t frames = 0;
    while (decoder.next(samples, frames)) {
        if (pcm.rate == 0) {
            pcm.rate = decoder.rate();
            pcm.channels = channels > 0 ? channels : decoder.channels();
        }
        appendFrames(pcm.samples, samples, frames, decoder.channels(), pcm.channels);
    }
    // When no frame was decoded, a requested channel count still applies.
    if (pcm.rate == 0 && channels > 0) pcm.channels = channels;
    pcm.error = decoder.error();
    return pcm;
}

std::int16_t toPcm16(float x) {
    // Scales by 32768 and rounds: 1.0 becomes 32768 and is clamped to 32767, while -1.0 stays
    // -32768.
    const float scaled = std::nearbyint(x * 32768.0f);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace audio
