// What the panel tests share: a sub-operator class of the test's own that the
// host cannot create and that has no depot picture, and the depot gestures
// (a press on an entry and a drag of it into the graph window, driven
// through the drag responder).
#pragma once

#include <memory>
#include <string>

#include "dataoperator/dataview/depot/DDListCtrl.h"
#include "host/object/ClassDirectory.h"
#include "host/ui/CommonControls.h"
#include "host/ui/DragDrop.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

// Offered to the operators while it lives; makes no object and has no
// depot picture.
class UncreatableClassDesc : public ClassDesc {
public:
    static constexpr int kModule = 7781;
    UncreatableClassDesc() {
        GetClassDirectory().AddClass(this, kModule);
        ICVNDataOperator::ResetSubOperatorClassSet();
    }
    ~UncreatableClassDesc() override {
        GetClassDirectory().RemoveDllClasses(kModule);
        ICVNDataOperator::ResetSubOperatorClassSet();
    }
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return "Uncreatable"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return Class_ID(0x7e5b0001u, 0x2b3c4d5eu); }
    Class_ID SubClassID() override { return Class_ID(0x3bb71e01, 0x1eb34000); }
    const TCHAR* Category() override { return ""; }
};

// The index of the offered class with this descriptor, -1 when none.
inline int OfferedIndexOf(ICVNDataOperator* op, ClassDesc* cd) {
    for (int i = 0; i < op->NumSubOperatorClasses(); ++i)
        if (op->SubOperatorClass(i) == cd) return i;
    return -1;
}

// The screen point of a depot entry's centre.
inline POINT DepotEntryPoint(DDListCtrl* depot, int index) {
    RECT r{0, 0, 0, 0};
    ListView_GetItemRect(depot->m_hWnd, index, &r, LVIR_BOUNDS);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(depot->m_hWnd, &p);
    return p;
}

inline POINT ScreenOf(HWND window, POINT client) {
    ClientToScreen(window, &client);
    return client;
}

// Presses the depot entry, moves past the drag distance with the button
// held (the list reports the drag, the responder runs it) and releases.
inline void DragDepotEntry(DDListCtrl* depot, int index, ui::DragResponder responder) {
    ui::SetDragResponder(std::move(responder));
    const POINT start = DepotEntryPoint(depot, index);
    ui::MouseEvent(WM_LBUTTONDOWN, start, MK_LBUTTON);
    ui::MouseEvent(WM_MOUSEMOVE, POINT{start.x + 12, start.y}, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, POINT{start.x + 12, start.y}, 0);
    ui::SetDragResponder(nullptr);
}

}  // namespace dataview_test
