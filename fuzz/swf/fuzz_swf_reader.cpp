// Feeds arbitrary bytes to the reader. A file that reads must write, and the
// written file must read back and write the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "swf/swf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    swf::Movie movie;
    try {
        movie = swf::read(std::span<const std::uint8_t>(data, size));
    } catch (const swf::ParseError&) {
        return 0;
    }
    const auto once = swf::write(movie);
    const auto twice = swf::write(swf::read(once));
    if (once != twice) std::abort();
    return 0;
}
