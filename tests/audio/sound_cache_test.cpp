// The cache between the game thread, the warmer and the decoder, with the decoding replaced by a
// stand-in that can be held inside until the test lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_cache.hpp"

using namespace audio;

namespace {

// While set, every allocation through new on this thread fails, as it would with memory used up.
thread_local bool refuseMemory = false;

void* allocate(std::size_t size) {
    if (refuseMemory) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

// The program's own new and delete, so that a test can refuse memory at a chosen moment.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Makes a sound of `source.size` silent frames. The making of the sound tagged `held` stops
// inside until release(); a safety limit keeps a broken cache from hanging the suite.
class HeldMaker {
public:
    explicit HeldMaker(std::size_t held) : held_(held) {}

    DecodedSound operator()(const SoundSource& source, double) {
        ++calls;
        if (source.size == held_) {
            std::unique_lock lock(m_);
            inside_ = true;
            cv_.notify_all();
            cv_.wait_for(lock, std::chrono::seconds(60), [&] { return released_; });
            finished_ = true;
        }
        DecodedSound d;
        d.channels = 1;
        d.samples.assign(source.size, 0);
        return d;
    }
    bool waitInside() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return inside_; });
    }
    // Lets the held making go on; answers whether it had already finished without leave.
    bool release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
        return finished_;
    }

    std::atomic<int> calls{0};

private:
    std::size_t held_;
    std::mutex m_;
    std::condition_variable cv_;
    bool inside_ = false, released_ = false, finished_ = false;
};

SoundSource tagged(std::size_t tag) { return SoundSource{nullptr, tag}; }

}  // namespace

TEST(SoundCache, AReadySoundIsHandedOutWhileAnotherIsBeingDecoded) {
    HeldMaker maker(2);
    std::vector<std::string> reports;
    SoundCache cache([&](const std::string& name, const std::string&) { reports.push_back(name); },
                     SoundCache::kStreamFromMs, std::ref(maker));
    const int shot = 0, explosion = 0;
    const SoundRef ready = cache.get(&shot, tagged(1), "Shot");

    std::thread warmer([&] { cache.get(&explosion, tagged(2), "Explosion"); });
    ASSERT_TRUE(maker.waitInside());
    // The explosion is being decoded on the warmer; the shot is asked for on the game thread.
    const SoundRef again = cache.get(&shot, tagged(1), "Shot");
    const bool explosionFinishedFirst = maker.release();
    warmer.join();

    EXPECT_EQ(again, ready);
    EXPECT_FALSE(explosionFinishedFirst) << "the ready sound waited for another's decode";
    EXPECT_EQ(maker.calls, 2);
}

TEST(SoundCache, ASoundAskedForByTwoThreadsAtOnceIsDecodedOnce) {
    HeldMaker maker(5);
    SoundCache cache(nullptr, SoundCache::kStreamFromMs, std::ref(maker));
    const int music = 0;
    SoundRef first, second;
    std::thread warmer([&] { first = cache.get(&music, tagged(5)); });
    ASSERT_TRUE(maker.waitInside());
    std::thread game([&] { second = cache.get(&music, tagged(5)); });
    maker.release();
    warmer.join();
    game.join();
    EXPECT_EQ(maker.calls, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->frames(), 5u);
}

// A decode that runs out of memory is not tried again on every play: the sound is kept silent
// and reported once.
TEST(SoundCache, ADecodeThatFailsIsRememberedAndReportedOnce) {
    int calls = 0;
    std::vector<std::string> reports;
    SoundCache cache([&](const std::string& name, const std::string& problem) { reports.push_back(name + ": " + problem); },
                     SoundCache::kStreamFromMs, [&](const SoundSource&, double) -> DecodedSound {
                         ++calls;
                         throw std::bad_alloc();
                     });
    const int blaster = 0;
    const SoundRef first = cache.get(&blaster, tagged(3), "SW_Blaster");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.get(&blaster, tagged(3), "SW_Blaster"), first);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(first->frames(), 0u);
    EXPECT_EQ(reports, std::vector<std::string>{"SW_Blaster: cannot be played: out of memory"});
}

// Memory still short once the making has failed: keeping the sound silent takes none, and the
// report that cannot be made is left out rather than thrown at the player. The making fails
// itself, or its sound cannot be kept.
TEST(SoundCache, AMakingThatRunsOutOfMemoryTakesNoMoreToBeKeptSilent) {
    const std::vector<std::function<DecodedSound(const SoundSource&, double)>> makers = {
        [](const SoundSource&, double) -> DecodedSound {
            refuseMemory = true;
            throw std::bad_alloc();
        },
        [](const SoundSource& source, double) {
            DecodedSound d;
            d.channels = 1;
            d.samples.assign(source.size, 0);
            refuseMemory = true;
            return d;
        },
    };
    auto check = [&](std::size_t i) {
        SCOPED_TRACE(i == 0 ? "the making fails" : "its sound cannot be kept");
        std::vector<std::string> reports;
        SoundCache cache([&](const std::string& name, const std::string& problem) { reports.push_back(name + ": " + problem); },
                         SoundCache::kStreamFromMs, makers[i]);
        const int blaster = 0;
        const SoundSource source = tagged(3);
        SoundRef sound;
        bool threw = false;
        try {
            sound = cache.get(&blaster, source, "SW_Blaster");
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        refuseMemory = false;
        ASSERT_FALSE(threw) << "running out of memory escaped the cache";
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->frames(), 0u);
        EXPECT_EQ(sound->problem, "cannot be played: out of memory");
        EXPECT_TRUE(reports.empty());
        // With memory back, the sound is still the silent one: no play tries again.
        EXPECT_EQ(cache.get(&blaster, source, "SW_Blaster"), sound);
        EXPECT_TRUE(cache.contains(&blaster));
    };
    for (std::size_t i = 0; i < makers.size(); ++i) check(i);
}

// A sound still being made is not yet in the cache: whoever asks knows that a get() would wait.
TEST(SoundCache, ASoundIsContainedOnceMadeNotBefore) {
    HeldMaker maker(2);
    SoundCache cache(nullptr, SoundCache::kStreamFromMs, std::ref(maker));
    const int shot = 0, explosion = 0;
    cache.get(&shot, tagged(1));
    std::thread warmer([&] { cache.get(&explosion, tagged(2)); });
    ASSERT_TRUE(maker.waitInside());
    const bool whileMade = cache.contains(&explosion);
    const std::size_t sizeWhileMade = cache.size();
    maker.release();
    warmer.join();
    EXPECT_FALSE(whileMade);
    EXPECT_EQ(sizeWhileMade, 1u);
    EXPECT_TRUE(cache.contains(&shot));
    EXPECT_TRUE(cache.contains(&explosion));
    EXPECT_EQ(cache.size(), 2u);
}
