// Driving an editing session on a real X display with synthetic SDL events,
// as the window system delivers a person's input: loop passes, keys (plain
// or with Control held) and mouse events addressed to a top-level window at
// points relative to its outer rectangle. Such sessions run in a forked
// child, so that the X client libraries SDL loads and unloads cannot disturb
// the leak checker; RunSessionInChild starts one and collects its exit code.
#pragma once

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/EditSession.h"
#include "host/ui/Backend.h"

namespace edit_test {

inline void RealSteps(EditSession& session, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        session.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline void PushRealKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// A key with Control held, as the keyboard sends it.
inline void PushControlKey(SDL_Keycode key) {
    PushRealKey(SDLK_LCTRL, true);
    PushRealKey(key, true);
    PushRealKey(key, false);
    PushRealKey(SDLK_LCTRL, false);
}

inline void PushPlainKey(SDL_Keycode key) {
    PushRealKey(key, true);
    PushRealKey(key, false);
}

// A mouse event of the left button (a motion with the button held or not).
inline void PushRealMouse(HWND window, Uint32 type, int x, int y, bool held) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = ui::SdlWindowId(window);
        e.motion.state = held ? SDL_BUTTON_LMASK : 0;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.windowID = ui::SdlWindowId(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// Runs `session` in a forked child (no exit handlers run there: the parent
// reports); false when the child did not end normally, else its exit code.
inline bool RunSessionInChild(int (*session)(), int& code) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(session());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
    code = WEXITSTATUS(status);
    return true;
}

}  // namespace edit_test
