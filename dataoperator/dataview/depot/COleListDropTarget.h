// The drop target of depot drags: the graph window carries one (a sub-operator
// class dragged from the depot lands there as a new box) and the depot list
// carries its own (which accepts everything and drops nothing).
//
// A drag from the depot carries one 8-byte block in the clipboard format
// "CVNSubOperatorToDropClipboardFormat" holding the class descriptor of the
// dragged class. The value is only ever compared, never followed, until it
// equals one of the classes the graph window's operator offers: data of
// another format, an empty or short block, zero or an unknown value draws no
// outline and creates nothing.
#pragma once

#include <functional>
#include <string>

#include "host/ui/AfxOle.h"

class ClassDesc;
class ICVNDataOperator;

namespace RADudeda {

// The drop outline's picture and the size of the box it stands for.
inline constexpr int kDropBitmap = 406;
inline constexpr int kDropBoxWidth = 102;
inline constexpr int kDropBoxHeight = 41;
inline constexpr char kDepotDragFormatName[] = "CVNSubOperatorToDropClipboardFormat";
// Where the outline's label starts inside the box, and the room it leaves
// on the right.
inline constexpr POINT kDropLabelOffset{30, 15};
inline constexpr int kDropLabelMargin = 34;

// The outline's label for a box of the given width: the label itself when it
// fits into width - 34, else as many of its leading characters (whole UTF-8
// characters) as fit together with "...", followed by "...". `textWidth`
// measures a text in the label's font.
std::string FitDropLabel(const std::string& label, int boxWidth,
                         const std::function<int(const std::string&)>& textWidth);

// The offered class the drag data names, or none (another format, no block,
// a block shorter than 8 bytes, zero, or a value that is not one of the
// operator's classes).
ClassDesc* OfferedClassOfDragData(ICVNDataOperator* op, COleDataObject* data, CLIPFORMAT format);

class COleListDropTarget : public COleDropTarget {
public:
    // Loads the outline's picture.
    COleListDropTarget();
    ~COleListDropTarget() override;
    COleListDropTarget(const COleListDropTarget&) = delete;
    COleListDropTarget& operator=(const COleListDropTarget&) = delete;

    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
    void OnDragLeave(CWnd* window) override;
    BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

    bool IsValid() const { return m_valid; }
    const std::string& GetLabel() const { return m_label; }
    HBITMAP GetDragBitmap() const { return m_bitmap; }

private:
    HBITMAP m_bitmap = nullptr;
    std::string m_label;
    // The class of the drag that entered, once recognised.
    ClassDesc* m_class = nullptr;
    bool m_valid = false;
};

}  // namespace RADudeda
