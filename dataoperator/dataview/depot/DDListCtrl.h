// DDListCtrl: the depot, the list of sub-operator classes at the bottom left
// of the Data View, from which the user drags a class into the graph window
// to create a sub-operator of it there.
//
// The list shows the operator's offered classes in the operator's order, each
// with its 16 by 16 depot picture (the Data Operator's own picture when the
// class has none). Dragging an entry puts an 8-byte block holding the class's
// descriptor into the data source under the clipboard format
// "CVNSubOperatorToDropClipboardFormat" and runs the drag; the graph window's
// drop target (COleListDropTarget) checks the value against the offered
// classes before it uses it. The list carries a drop target of its own that
// accepts every drag and drops nothing.
//
// Pictures come from descriptor command 428; image 0 is the Data Operator's
// own picture 402 with mask 110 (command 787). The frame hands the list its
// own notifications, as a framework parent would, so the begin-drag
// notification starts the drag with its start rectangle around the press.
#pragma once

#include "dataoperator/dataview/depot/COleListDataSource.h"
#include "dataoperator/dataview/depot/COleListDropTarget.h"
#include "host/ui/AfxWin.h"

class ICVNDataOperator;

namespace RADudeda {

class DDListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(DDListCtrl)
public:
    explicit DDListCtrl(ICVNDataOperator* op);
    // Revokes the list's drop target; the list window goes with the object.
    ~DDListCtrl() override;
    DDListCtrl(const DDListCtrl&) = delete;
    DDListCtrl& operator=(const DDListCtrl&) = delete;

    // The registered drag format (0 until the depot is made).
    UINT GetClipboardFormat() const { return m_clipboardFormat; }
    void SetClipboardFormat(UINT format) { m_clipboardFormat = format; }
    COleListDropTarget* GetDropTarget() { return &m_dropTarget; }
    // The entry being dragged, -1 when none.
    int GetDraggedItem() const { return m_draggedItem; }
    ICVNDataOperator* GetDataOperator() const { return m_operator; }

    // Runs the drag of a data source: it starts once the pointer has left
    // the rectangle of the drag distance around the press point (screen
    // coordinates) with the left button held; answers the drop's effect, 0
    // when no drag started or nothing was dropped.
    DROPEFFECT StartDrag(COleDataSource* source, CWnd* list, POINT pressScreen);

protected:
    DECLARE_MESSAGE_MAP()
    // The list view's begin-drag notification (reflected to the list).
    void OnBeginDrag(NMHDR* header, LRESULT* result);

private:
    COleListDataSource m_dataSource;
    COleListDropTarget m_dropTarget;
    int m_draggedItem = -1;
    UINT m_clipboardFormat = 0;
    ICVNDataOperator* m_operator;
};

}  // namespace RADudeda
