// In-process drag and drop with registered clipboard formats and global memory
// blocks. A drag carries data blocks by format; drop targets are registered on
// windows (the window under the pointer or its nearest ancestor with a target
// receives the drag). While a drag runs, a target sees DragEnter, DragOver for
// every move, DragLeave when the pointer leaves it, and at the release one more
// DragOver followed by Drop when that DragOver accepted the data (or DragLeave
// when it did not). With the user's mouse the drag enters at the pointer's
// place when it starts and drops at the release point, moved there first
// when no move reported it. Escape cancels with DragLeave. Nothing leaves the process:
// no real clipboard, no desktop protocol.
//
// DoDragDrop is a modal loop: the drag responder moves the pointer and drops or
// cancels; with SDL and no responder the user's mouse does it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>

#include "host/ui/WinDefs.h"

typedef DWORD DROPEFFECT;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;
inline constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000u;

inline constexpr UINT GMEM_FIXED = 0x0;
inline constexpr UINT GMEM_MOVEABLE = 0x2;
inline constexpr UINT GMEM_ZEROINIT = 0x40;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Registered formats: the same number for the same name within the process
// (numbers from 0xC000); 0 for an empty name.
UINT RegisterClipboardFormat(const char* name);
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block); // nullptr on success

namespace ui {

// The data of a drag: global blocks by format. It owns its blocks.
class DragData {
public:
    DragData() = default;
    ~DragData();
    DragData(const DragData&) = delete;
    DragData& operator=(const DragData&) = delete;
    // Takes ownership of the block.
    void SetGlobal(CLIPFORMAT format, HGLOBAL block);
    bool HasFormat(CLIPFORMAT format) const;
    HGLOBAL GetGlobal(CLIPFORMAT format) const;

private:
    std::map<CLIPFORMAT, HGLOBAL> blocks_;
};

// A drop target of a window. Points are screen coordinates; keyState holds MK_ flags.
class DropTarget {
public:
    virtual ~DropTarget() = default;
    virtual DROPEFFECT DragEnter(HWND hwnd, const DragData& data, DWORD keyState, POINT screen) = 0;
    virtual DROPEFFECT DragOver(HWND hwnd, const DragData& data, DWORD keyState, POINT screen) = 0;
    virtual void DragLeave(HWND hwnd) = 0;
    virtual bool Drop(HWND hwnd, const DragData& data, DROPEFFECT effect, POINT screen) = 0;
};

// What a drag responder drives.
class DragSession {
public:
    virtual ~DragSession() = default;
    virtual void MoveTo(POINT screen, DWORD keyState = MK_LBUTTON) = 0;
    virtual void Drop() = 0;
    virtual void Cancel() = 0;
    virtual DROPEFFECT allowed() const = 0;
};
using DragResponder = std::function<void(DragSession&)>;
void SetDragResponder(DragResponder responder);

} // namespace ui

BOOL RegisterDragDrop(HWND hwnd, ui::DropTarget* target);
BOOL RevokeDragDrop(HWND hwnd);
// Runs a drag of `data`; answers the effect the target chose (DROPEFFECT_NONE
// when nothing was dropped).
DROPEFFECT DoDragDrop(const ui::DragData& data, DROPEFFECT allowed);
