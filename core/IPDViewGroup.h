// IPDViewGroup: the mixin of a Data View group, a named, commented frame
// around sub-operators and other groups.
//
// The group class keeps its frame (position, size, colour, members, ...) in
// its own parameter block and implements the virtual operations. This mixin
// keeps only the name and the comment, as AppData chunks on the group object
// (cached after the first read), and moves a group with its members during a
// move pass over the selection.
#pragma once

#include <cstdint>

#include "host/base/ClassID.h"
#include "host/base/Strings.h"
#include "host/base/Tab.h"
#include "host/object/FPInterface.h"
#include "host/ui/WinDefs.h"

class ReferenceTarget;

constexpr Interface_ID PDVIEWGROUP_INTERFACE(0x0ec21b98, 0x1eb34500);

namespace PDViewGroupChunk {
constexpr DWORD kComments = 0x774a1976;
constexpr DWORD kName = 0x774a1977;
}  // namespace PDViewGroupChunk

class IPDViewGroup : public FPMixinInterface {
public:
    // The transparency of a group switched to transparent; 1.0 is opaque.
    static const float kTransparency;

    Interface_ID GetID() override { return PDVIEWGROUP_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(PDVIEWGROUP_INTERFACE); }

    // ---- virtual operations, in slot order ----
    virtual void GetLocation(int& x, int& y) = 0;
    virtual void SetLocation(int x, int y) = 0;
    virtual int GetZOrder() = 0;
    virtual void SetZOrder(int z) = 0;
    virtual int GetWidth() = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetHeight() = 0;
    virtual void SetHeight(int height) = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual bool GetSelected() = 0;
    virtual void SetSelected(bool select, bool members) = 0;
    virtual bool IsClosed() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void SetItems(Tab<ReferenceTarget*>& items) = 0;
    virtual bool GetInGroup() = 0;
    virtual void SetInGroup(bool on) = 0;
    virtual bool IsFlipped() = 0;
    virtual bool Flip() = 0;
    virtual void Flip(bool on) = 0;
    virtual bool GetTighten() = 0;
    virtual void SetTighten(bool on) = 0;
    virtual int GetColor() = 0;
    virtual void SetColor(int color) = 0;
    virtual int NumItems() = 0;
    virtual ReferenceTarget* GetItem(int i) = 0;
    virtual bool Contains(ReferenceTarget* item, bool recursive) = 0;
    virtual bool AddItem(ReferenceTarget* item) = 0;
    virtual bool RemoveItem(ReferenceTarget* item) = 0;
    virtual bool IsTransparent() { return GetTransparency() < 0.999f; }
    virtual float GetTransparency() = 0;
    virtual void SetTransparency(float transparency) = 0;
    virtual bool IsBookmark() = 0;
    virtual void SetBookmark(bool on) = 0;
    virtual ReferenceTarget* GetSelfNode() = 0;

    // ---- name and comment ----
    bool HasComments();
    CStr GetComments();
    void SetComments(const CStr& text);
    CStr GetName();
    void SetName(const CStr& text);

    // The modeless comments window (built with the item windows).
    void EditComments(HWND parent, long x, long y);
    LRESULT commentsProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Closes the comments window without storing its text (the owner is
    // going away, or its data operator deletes it).
    void CloseCommentsWindow();
    HWND GetCommentsWindow() const { return m_commentsWnd; }
    // An open comments window is closed with its owner.
    ~IPDViewGroup() override;

    // Moves the group and all its members (items whatever their move flag).
    void Move(int dx, int dy);
    // The group's part of a move pass over the selection.
    void MoveSelected(int dx, int dy);

    // Forgets the cached name and comment.
    void ResetPDViewCache() { m_nameLoaded = m_commentsLoaded = false; }

protected:
    CStr m_name;
    CStr m_comments;
    HWND m_commentsWnd = nullptr;
    bool m_nameLoaded = false;
    bool m_commentsLoaded = false;

private:
    void SyncCache(ReferenceTarget* self);
    std::uint64_t m_cacheRevision = 0;
};
