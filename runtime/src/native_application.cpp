/*
 * Reaches the NativeApplication through the current Player: getting it with no Player running
 * throws IllegalOperationError, while exit with no Player does nothing.
 */
#include "flash/desktop/native_application.hpp"

#include "runtime/player.hpp"

namespace flash::desktop {

Ref<NativeApplication> NativeApplication::nativeApplication() {
    auto* p = runtime::Player::current();
    if (!p) throw IllegalOperationError("NativeApplication needs a running Player.");
    return p->nativeApplication();
}

void NativeApplication::exit(int errorCode) {
    if (auto* p = runtime::Player::current()) p->requestExit(errorCode);
}

}  // namespace flash::desktop
