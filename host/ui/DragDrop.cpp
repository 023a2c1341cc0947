// Drag and drop within the process, clipboard formats and global memory.
#include "host/ui/DragDrop.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

// The address of the first byte serves as the block's handle, so bytes must never be resized while
// the block is registered. A reallocation would leave the map key and the callers' pointers stale.
struct GlobalBlock {
    std::vector<unsigned char> bytes;
    int locks = 0;
};

struct DragState {
    std::unordered_map<std::string, UINT> formats;
    std::unordered_map<HGLOBAL, std::unique_ptr<GlobalBlock>> blocks;
    // Target pointers are not owned here. Each must stay valid until RevokeDragDrop or
    // ResetDragDrop removes its entry.
    std::unordered_map<HWND, ui::DropTarget*> targets;
    ui::DragResponder responder;
    bool dragging = false;
};

// Created on first use and never deleted, so a DragData destroyed during static teardown can still
// reach the block table through GlobalFree.
DragState& DS()
{
    static auto* s = new DragState;
    return *s;
}

std::string Lower(const char* s)
{
    std::string out;
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (; *s; ++s)
        out += char(std::tolower(static_cast<unsigned char>(*s)));
    return out;
}

// Tracks one drag over the registered windows. Moves keep target_, window_ and effect_ current.
// Drop or Cancel sets done_, after which further calls do nothing. The data is held by reference
// and must outlive the session.
class Session : public ui::DragSession {
public:
    Session(const ui::DragData& data, DROPEFFECT allowed) : data_(data), allowed_(allowed) {}

    void MoveTo(POINT screen, DWORD keyState) override
    {
        if (done_)
            return;
        SetCursorPos(screen.x, screen.y);
        keys_ = keyState;
        point_ = screen;
        moved_ = true;
        HWND hwnd = nullptr;
        ui::DropTarget* target = TargetAt(screen, &hwnd);
        // The window is compared as well as the target, because one target may be registered for
        // several windows. The old window gets its DragLeave before the new one gets DragEnter.
        if (target != target_ || hwnd != window_) {
            if (target_ && IsWindow(window_))
                target_->DragLeave(window_);
            target_ = target;
            window_ = hwnd;
            // Masking keeps a target from choosing an effect the source did not offer: a reply of
            // 3 with 1 allowed becomes 1.
            effect_ = target_ ? target_->DragEnter(window_, data_, keys_, screen) & allowed_ : DROPEFFECT_NONE;
        } else if (target_) {
            effect_ = target_->DragOver(window_, data_, keys_, screen) & allowed_;
        }
    }
    // The release: the data lands where the button was let go, also when no
    // move reported that point (a quick hand sends few moves).
    void DropAt(POINT screen, DWORD keyState)
    {
        if (done_)
            return;
        // point_ starts at (0, 0), so without moved_ a release at that corner with no earlier move
        // would be taken as already reported and find no target.
        if (!moved_ || screen.x != point_.x || screen.y != point_.y)
            MoveTo(screen, keyState | MK_LBUTTON);
        Drop();
    }
    void Drop() override
    {
        if (done_)
            return;
        // Set before the target is called, so a nested Drop, Cancel or MoveTo from its handlers
        // returns at once.
        done_ = true;
        if (!target_ || !IsWindow(window_))
            return;
        // One more DragOver at the release decides whether the data is taken.
        effect_ = target_->DragOver(window_, data_, keys_ & ~DWORD(MK_LBUTTON), point_) & allowed_;
        // A refusal ends in DragLeave instead of Drop, so the target can still undo what it set up
        // in DragEnter.
        if (effect_ == DROPEFFECT_NONE) {
            target_->DragLeave(window_);
            return;
        }
        if (!target_->Drop(window_, data_, effect_, point_))
            effect_ = DROPEFFECT_NONE;
    }
    void Cancel() override
    {
        if (done_)
            return;
        done_ = true;
        if (target_ && IsWindow(window_))
            target_->DragLeave(window_);
        effect_ = DROPEFFECT_NONE;
    }
    DROPEFFECT allowed() const override { return allowed_; }
    bool done() const { return done_; }
    DROPEFFECT result() const { return done_ ? effect_ : DROPEFFECT_NONE; }

private:
    static ui::DropTarget* TargetAt(POINT screen, HWND* hwnd)
    {
        // Climbs from the innermost window through its parents, so the nearest registered window
        // wins and an unregistered child control falls to its container.
        for (HWND w = WindowFromPoint(screen); w; w = GetParent(w) == w ? nullptr : w->parent) {
            auto it = DS().targets.find(w);
            if (it != DS().targets.end()) {
                *hwnd = w;
                return it->second;
            }
        }
        *hwnd = nullptr;
        return nullptr;
    }

    const ui::DragData& data_;
    DROPEFFECT allowed_;
    ui::DropTarget* target_ = nullptr;
    HWND window_ = nullptr;
    DROPEFFECT effect_ = DROPEFFECT_NONE;
    DWORD keys_ = MK_LBUTTON;
    POINT point_{0, 0};
    bool moved_ = false;
    bool done_ = false;
};

} // namespace

UINT RegisterClipboardFormat(const char* name)
{
    if (!name || !*name)
        return 0;
    auto& f = DS().formats;
    std::string key = Lower(name); // names compare without case
    auto it = f.find(key);
    if (it != f.end())
        return it->second;
    // Entries are never removed, so the map's size gives the next unused id: the first name gets
    // 0xC000, the second 0xC001. After 16384 names the result would be 0x10000, and registration
    // fails with 0.
    UINT id = UINT(0xC000 + f.size());
    if (id > 0xFFFF)
        return 0;
    f.emplace(key, id);
    return id;
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    if (bytes > (size_t(1) << 31))
        return nullptr;
    auto block = std::make_unique<GlobalBlock>();
    // An empty request still gets one byte, since an empty vector has no storage whose address
    // could be a distinct handle. GlobalSize then reports 1.
    block->bytes.assign(bytes ? bytes : 1, 0); // always zeroed: a fresh block never shows old memory
    (void)flags;
    // Taken before the block is moved into the map. Moving the unique_ptr leaves the vector's
    // storage in place, so the handle stays valid.
    HGLOBAL h = block->bytes.data();
    DS().blocks.emplace(h, std::move(block));
    return h;
}

void* GlobalLock(HGLOBAL h)
{
    auto it = DS().blocks.find(h);
    if (it == DS().blocks.end())
        return nullptr;
    ++it->second->locks;
    return it->second->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL h)
{
    auto it = DS().blocks.find(h);
    if (it == DS().blocks.end() || it->second->locks == 0)
        return FALSE;
    // TRUE means the block is still locked. After two locks, the first unlock returns TRUE and the
    // second FALSE, the same value an unknown or unlocked handle gives.
    return --it->second->locks > 0;
}

size_t GlobalSize(HGLOBAL h)
{
    auto it = DS().blocks.find(h);
    return it == DS().blocks.end() ? 0 : it->second->bytes.size();
}

// Success returns null; an unknown handle comes back unchanged.
HGLOBAL GlobalFree(HGLOBAL h)
{
    auto it = DS().blocks.find(h);
    if (it == DS().blocks.end())
        return h;
    DS().blocks.erase(it);
    return nullptr;
}

namespace ui {

DragData::~DragData()
{
    for (auto& [format, block] : blocks_)
        GlobalFree(block);
}

// Takes ownership of the block. A different block already stored under the format is freed first,
// while setting the same one again leaves it alone.
void DragData::SetGlobal(CLIPFORMAT format, HGLOBAL block)
{
    auto it = blocks_.find(format);
    if (it != blocks_.end() && it->second != block)
        GlobalFree(it->second);
    blocks_[format] = block;
}

bool DragData::HasFormat(CLIPFORMAT format) const { return blocks_.count(format) != 0; }

HGLOBAL DragData::GetGlobal(CLIPFORMAT format) const
{
    auto it = blocks_.find(format);
    return it == blocks_.end() ? nullptr : it->second;
}

void SetDragResponder(DragResponder responder) { DS().responder = std::move(responder); }

} // namespace ui

BOOL RegisterDragDrop(HWND hwnd, ui::DropTarget* target)
{
    // A window holds one target at a time; a second registration fails until the first is revoked.
    if (!IsWindow(hwnd) || !target || DS().targets.count(hwnd))
        return FALSE;
    DS().targets[hwnd] = target;
    return TRUE;
}

BOOL RevokeDragDrop(HWND hwnd) { return DS().targets.erase(hwnd) ? TRUE : FALSE; }

DROPEFFECT DoDragDrop(const ui::DragData& data, DROPEFFECT allowed)
{
    if (DS().dragging)
        return DROPEFFECT_NONE; // one drag at a time
    DS().dragging = true;
    Session session(data, allowed);
    if (DS().responder) {
        DS().responder(session);
        // A responder that returns without dropping or cancelling counts as a cancel, so the last
        // target still gets its DragLeave.
        if (!session.done())
            session.Cancel();
    } else if (BackendInteractive()) {
        // The drag starts where the pointer is: the move that began it went
        // to the drag test before this loop.
        POINT start;
        GetCursorPos(&start);
        session.MoveTo(start, MK_LBUTTON);
        SetInputHook([&](UINT msg, POINT screen, UINT keys, int vk) {
            if (vk == VK_ESCAPE)
                session.Cancel();
            else if (msg == WM_MOUSEMOVE)
                session.MoveTo(screen, keys);
            else if (msg == WM_LBUTTONUP)
                session.DropAt(screen, keys);
            else if (msg == WM_RBUTTONDOWN)
                session.Cancel();
            return true;
        });
        BackendRunUntil([&] { return session.done(); });
        // The hook captures the local session by reference, so it must be removed before this
        // function returns.
        SetInputHook(nullptr);
        if (!session.done())
            session.Cancel();
    } else {
        MissingResponder("drag and drop");
        session.Cancel();
    }
    DS().dragging = false;
    return session.result();
}

namespace ui::detail {

// Targets are forgotten without being called. Format ids and global blocks are kept, so those
// already handed out stay valid.
void ResetDragDrop()
{
    DS().targets.clear();
    DS().responder = nullptr;
    DS().dragging = false;
}

} // namespace ui::detail
