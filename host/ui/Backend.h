// The two backends behind the one message layer. Headless (the default):
// every top-level window is an image surface and nothing reaches a screen;
// modal loops need a responder. SDL2: every visible top-level window is also
// a real window; mouse and keyboard events become injected messages, the
// surfaces are copied to the screen after painting, and a modal loop without
// a responder runs a nested event loop until it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ui/WinDefs.h"

namespace ui {

// Switches to the SDL2 backend; false (and the headless backend stays) when
// no display can be opened.
bool UseSdlBackend();
void UseHeadlessBackend();
bool SdlBackendActive();
// SDL2 backend: handles every pending SDL event (turning them into messages),
// delivers posted messages and repaints; false once the user closed the last
// window or a quit was posted.
bool ProcessSdlEvents();
// Whether minimising can take a window off the screen where a person gets it
// back: on SDL2 whether a window manager runs on the display (asked when the
// first window is made; without one nothing can iconify a window), headless
// as SetIconifyAvailable set it (true until a test switches it off, which
// lasts until ui::ResetForTests). Where it cannot, a minimise command does
// nothing and the caption's minimise box is drawn grey.
bool IconifyAvailable();
void SetIconifyAvailable(bool available);
// A top-level window that lives as long as the program and whose close box
// therefore minimises it (the editor's viewport): a click on that box sends
// SC_MINIMIZE, not SC_CLOSE, so where nothing can iconify it does nothing
// and the box is drawn grey, as the minimise box is.
void SetCloseBoxMinimises(HWND topLevel, bool minimises);
bool CloseBoxMinimises(HWND hwnd);
// SDL2 backend: waits until an SDL event arrives or timeoutMs pass (-1:
// no limit), or less when a user's move or resize is due to end; answers at
// once when a message is posted. True when an event is waiting.
bool WaitForSdlEvent(int timeoutMs);
// How many times the SDL2 backend has copied a window's picture to the
// screen: only a window that painted something (or that the screen does
// not show yet) is copied.
unsigned long ScreenUpdates();
// The SDL window id of a top-level window (0 in the headless backend), so that
// tests can address synthetic SDL events to it.
unsigned int SdlWindowId(HWND topLevel);
// What the screen shows of a top-level window: on SDL2 the window read back
// from the X server, headless its surface (as WriteWindowPng). False (and no
// file) for a window that is not shown; ScreenPixel answers CLR_INVALID then.
// ScreenPixel takes client coordinates, as WindowPixel does. The file is
// saved as WriteWindowPng saves it; `why` gets the cause of a failure.
bool WriteScreenPng(HWND topLevel, const std::string& path, std::string* why = nullptr);
COLORREF ScreenPixel(HWND topLevel, int x, int y);
// The same picture as rows of 0x00RRGGBB pixels, top row first (a test
// compares two of them without writing files).
bool ReadScreen(HWND topLevel, int& width, int& height, std::vector<uint32_t>& pixels);

} // namespace ui
