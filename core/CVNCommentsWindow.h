// The comments window shared by Data View items and groups: a small frame
// window holding the core's comments panel (an edit for the text, OK and
// Cancel). OK and the close box store the edited text through the owner's
// setter, Cancel drops it; while the edit has the keyboard focus the host's
// keyboard shortcuts are off, so typing reaches the text.
//
// The owner (item or group mixin) keeps the frame's handle and routes the
// window's messages through its commentsProc into Handle(). The window never
// outlives its owner: the owner's destructor calls Close(), which detaches the
// window from its owner before destroying it.
#pragma once

#include <functional>

#include "host/base/Strings.h"
#include "host/ui/WinDefs.h"

namespace CommentsWindow {

// Opens a new window (the caller brings an existing one forward first).
// `proc` is the owner's routing procedure, registered once per process under
// `className` for the frame and used as the panel's procedure as well; the
// owner pointer goes into both windows' user data. Answers the frame, or null
// when a window could not be made (nothing is left behind then).
HWND Open(const char* className, WNDPROC proc, void* owner, const char* title, const CStr& comment, HWND parent, long x,
          long y);

// Restores a minimised window and brings it to the top; false when `frame`
// is not a live window.
bool BringForward(HWND frame);

// The message handling of commentsProc: `window` is the owner's frame handle
// (cleared on destruction), `store` keeps a confirmed text.
LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, HWND& window,
               const std::function<void(const CStr&)>& store);

// Detaches and destroys the window, if any; `window` becomes null.
void Close(HWND& window);

// The whole text of the comment edit of a comments panel, however long.
CStr ReadComment(HWND panel);

}  // namespace CommentsWindow
