#pragma once

#include "flash/object.hpp"

namespace game {

// Passes a pointer on, or throws the platform's null-reference error.
template <class P>
P present(P p) {
    if (!p) flash::throwNullReference();
    return p;
}

}  // namespace game
