// What every sub-operator class of this module does alike on top of the
// core's simple sub-operator: the answers read from its class descriptor
// (class name, "DataViewItem" script descriptor, the rollout opened and closed
// through the descriptor's automatic parameter maps), the box pictures of the
// Data View loaded once per object and freed with it, and the common steps of
// a clone.
//
// A class derives from PFSubopBase (or from a family base built on it), names
// its three box bitmaps in the constructor, and keeps only GetClassDesc, its
// Clone (which makes the new object and hands it to CloneInto) and what is its
// own. Everything here asks the class through GetClassDesc, so a class whose
// descriptor registers resources on first use keeps doing so.
#pragma once

#include "core/CVNSimpleSubOperator.h"

class RemapDir;

namespace SubOperators {

// The bitmap resources of an item's box: shown while the item is valid,
// shown while it is not, and shown while its operator is inactive. An invalid
// id of 0 means the class has no separate picture for an invalid item: the
// active one is shown whatever the validity (and validity is not asked).
struct SubopIcons {
    int active;
    int invalid;
    int inactive;
};

class PFSubopBase : public CVNSimpleSubOperator {
public:
    explicit PFSubopBase(const SubopIcons& icons) : m_icons(icons) {}
    // Frees the box bitmaps this object loaded.
    ~PFSubopBase() override;
    PFSubopBase(const PFSubopBase&) = delete;
    PFSubopBase& operator=(const PFSubopBase&) = delete;

    // ---- host object: answered by the class descriptor ----
    void GetClassName(TSTR& s) override;
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;

    // ---- IPDViewItem: the box pictures, loaded on first request ----
    bool HasIcon() override { return true; }
    HBITMAP GetActiveIcon() override;
    HBITMAP GetInactiveIcon() override;

protected:
    // The common end of a Clone: the copy gets clones of both blocks through
    // the remap, this item's Data View properties, and the base clone. The
    // copy is returned, so a Clone reads `return CloneInto(new T(...), remap);`.
    template <class T>
    T* CloneInto(T* copy, RemapDir& remap) {
        CloneCommon(*copy, remap);
        return copy;
    }
    void CloneCommon(PFSubopBase& copy, RemapDir& remap);

private:
    SubopIcons m_icons;
};

}  // namespace SubOperators
