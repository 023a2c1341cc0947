// A left click on a control through synthetic SDL events, as a person's
// click arrives on the SDL2 backend: a press and a release addressed to the
// SDL window of the control's top-level window, at a point of the control
// (its centre, or x pixels from its left edge), then one pass of the event
// loop. False when the top-level window has no SDL window.
#pragma once

#include <SDL.h>

#include "host/ui/Backend.h"
#include "host/ui/Window.h"

inline bool SdlClickControl(HWND control, int x = -1) {
    HWND top = GetAncestorTopLevel(control);
    const Uint32 id = ui::SdlWindowId(top);
    if (id == 0) return false;
    RECT win, box;
    GetWindowRect(top, &win);
    GetWindowRect(control, &box);
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = (x < 0 ? (box.left + box.right) / 2 : box.left + x) - win.left;
        e.button.y = (box.top + box.bottom) / 2 - win.top;
        SDL_PushEvent(&e);
    }
    ui::ProcessSdlEvents();
    return true;
}
