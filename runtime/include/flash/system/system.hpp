/*
 * Static process controls: gc does nothing, exit takes a code.
 */
#pragma once

namespace flash::system {

struct System {
    static void gc() {}
    static void exit(unsigned code);
};

}  // namespace flash::system
