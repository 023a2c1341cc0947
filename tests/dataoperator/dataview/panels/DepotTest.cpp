// The depot: its entries, dragging one into the graph window (the outline
// while it moves, the new box at the drop point in one undo step), what the
// graph window refuses, and the outline's label.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/depot/COleListDropTarget.h"
#include "host/object/Hold.h"
#include "host/ui/Gdi.h"
#include "tests/dataoperator/dataview/panels/PanelsSupport.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

class Depot : public DataViewTest {};

int ImageOf(HWND list, int index) {
    LVITEM item;
    // The mask limits the query to the picture's index.
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    ListView_GetItem(list, &item);
    return item.iImage;
}

TEST_F(Depot, ListsTheOfferedClassesInOrderWithTheirPictures) {
    // Declared before the operator that offers it, so it is destroyed after it.
    UncreatableClassDesc uncreatable;
    OperatorPtr op = MakeTestIconOperator();
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    DDListCtrl* depot = view->GetDepot();
    ASSERT_NE(depot, nullptr);
    const int classes = op->NumSubOperatorClasses();
    const int extra = OfferedIndexOf(op.get(), &uncreatable);
    // Proves that the operator does offer the extra class; the loop below depends on its index.
    ASSERT_GE(extra, 0);
    ASSERT_EQ(depot->GetItemCount(), classes);
    std::vector<int> pictures;
    for (int i = 0; i < classes; ++i) {
        EXPECT_EQ(depot->GetItemText(i, 0), std::string(op->SubOperatorName(i))) << i;
        if (i == extra) {
            // Index 0 in the image list belongs to the operator. The classes with a picture of
            // their own come after it, hence the check for more than 0.
            EXPECT_EQ(ImageOf(depot->m_hWnd, i), 0) << "a class without a picture shows the operator's own";
        } else {
            EXPECT_GT(ImageOf(depot->m_hWnd, i), 0) << op->SubOperatorName(i);
            pictures.push_back(ImageOf(depot->m_hWnd, i));
        }
    }
    // Every class with a picture has one of its own, after the operator's.
    std::sort(pictures.begin(), pictures.end());
    // Equal numbers stand side by side once sorted, so finding no equal neighbours means that no
    // picture is shared.
    EXPECT_EQ(std::adjacent_find(pictures.begin(), pictures.end()), pictures.end());
    // One picture for the operator and one for each class except the extra one, which has none.
    EXPECT_EQ(ImageList_GetImageCount(view->GetDepotImages()), 1 + classes - 1);
    EXPECT_EQ(COLORREF(SendMessage(depot->m_hWnd, LVM_GETBKCOLOR, 0, 0)), COLORREF(0xE1E1E1));
}

TEST_F(Depot, ADragDropsANewBoxAtThePointerInOneUndoStep) {
    OperatorPtr op = MakeDataOperator();
    // A scroll that differs from zero on both axes shows whether the drop converts from window to
    // map coordinates.
    op->SetPDViewScroll(200, -50);
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    DataMap* map = view->GetDataMap();
    const int entry = OfferedIndexOf(op.get(), GetClassDirectory().FindClass(0x200, kValue));
    ASSERT_GE(entry, 0);
    // Opening the frame leaves a step of its own, so the count is taken after it.
    const int before = theHold.NumUndoSteps();
    ui::PaintAll();

    // Collected while the drag is running and checked afterwards, because the drop removes the
    // outline.
    bool outlineShown = false;
    COLORREF outlinePixel = 0, backgroundPixel = 0;
    DragDepotEntry(view->GetDepot(), entry, [&](ui::DragSession& s) {
        // Two moves, so that the outline has to follow the pointer and not stay where it first
        // appeared.
        s.MoveTo(ScreenOf(map->m_hWnd, POINT{60, 70}));
        s.MoveTo(ScreenOf(map->m_hWnd, POINT{30, 40}));
        const RECT outline = map->GetDropOutline();
        // The outline's corner is at the pointer and its size is 102 by 41: 30 + 102 = 132 and 40
        // + 41 = 81.
        outlineShown = outline.left == 30 && outline.top == 40 && outline.right == 132 && outline.bottom == 81;
        ui::PaintAll();
        // Inside the picture's icon square, blended over the grey background.
        outlinePixel = ui::WindowPixel(map->m_hWnd, 45, 60);
        backgroundPixel = ui::WindowPixel(map->m_hWnd, 300, 300);
        // Saves a picture of the drag in the test folder; no check reads it.
        ui::WriteWindowPng(view->GetHWnd(),
                           (TestFolder::Process() / "dataview-depot-drag.png").string());
        s.Drop();
    });
    EXPECT_TRUE(outlineShown);
    EXPECT_EQ(backgroundPixel, COLORREF(0xC5C5C5));
    EXPECT_NE(outlinePixel, backgroundPixel);
    EXPECT_TRUE(IsRectEmpty(&map->GetDropOutline())) << "the drop paints the outline away";

    ASSERT_EQ(op->NumSubOperators(), 1);
    ReferenceTarget* made = op->GetSubOperator(0);
    int x = 0, y = 0;
    Item(made)->GetLocation(x, y);
    // The drop at (30, 40) plus the scroll (200, -50) gives (230, -10), so a negative place is
    // kept as it is.
    EXPECT_EQ(x, 230);
    EXPECT_EQ(y, -10);
    EXPECT_NE(BoxOf(map, made), nullptr);
    ASSERT_EQ(theHold.NumUndoSteps(), before + 1);
    EXPECT_EQ(UndoLabels().back(), "Create Sub-Opereator");

    // One undo takes back the whole drop, the sub-operator as well as its box.
    theHold.Undo();
    EXPECT_EQ(op->NumSubOperators(), 0);
    EXPECT_EQ(map->NumItemGraphs(), 0) << "undo rebuilt the graph window";
}

TEST_F(Depot, ADropOverNestedGroupsJoinsTheOuterOne) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* inside = AddSub(op.get(), kValue, 100, 100);
    ReferenceTarget* beside = AddSub(op.get(), kValue, 300, 100);
    ReferenceTarget* inner = AddGroup(op.get(), {inside});
    // The outer group holds the inner group and the second box, so the first box lies inside both.
    ReferenceTarget* outer = AddGroup(op.get(), {inner, beside});
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    DataMap* map = view->GetDataMap();
    const int entry = OfferedIndexOf(op.get(), GetClassDirectory().FindClass(0x200, kConvert));
    DragDepotEntry(view->GetDepot(), entry, [&](ui::DragSession& s) {
        // Just inside the box at (100, 100), and so over the inner and the outer group at once.
        s.MoveTo(ScreenOf(map->m_hWnd, POINT{105, 105}));
        s.Drop();
    });
    ASSERT_EQ(op->NumSubOperators(), 3);
    // Groups are not counted among the sub-operators: the two boxes come first and the new one has
    // index 2.
    ReferenceTarget* made = op->GetSubOperator(2);
    EXPECT_TRUE(Group(outer)->Contains(made, false));
    EXPECT_FALSE(Group(inner)->Contains(made, true));
}

// Drag data that does not name one of the operator's classes.
ui::DragData* ForeignData(CLIPFORMAT format, size_t bytes, std::uint64_t value) {
    auto* data = new ui::DragData;
    // Zeroed memory, so the bytes beyond the copied value are defined.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (void* p = GlobalLock(block)) {
        // Copies no more than the block holds. A block of 4 bytes gets half of the 8-byte value,
        // which is the short case below.
        std::memcpy(p, &value, std::min(bytes, sizeof value));
        GlobalUnlock(block);
    }
    data->SetGlobal(format, block);
    // The caller owns the result; the test keeps it in a unique_ptr for the length of the drag.
    return data;
}

TEST_F(Depot, TheGraphWindowRefusesDataThatNamesNoOfferedClass) {
    OperatorPtr op = MakeDataOperator();
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    DataMap* map = view->GetDataMap();
    const CLIPFORMAT depotFormat = CLIPFORMAT(map->GetClipboardFormat());
    const CLIPFORMAT otherFormat = CLIPFORMAT(RegisterClipboardFormat("SomeOtherFormat"));
    ClassDesc* value = GetClassDirectory().FindClass(0x200, kValue);
    // Its address is a valid pointer that belongs to none of the offered classes.
    static int notAClass = 0;
    struct Case {
        const char* what;
        CLIPFORMAT format;
        size_t bytes;
        std::uint64_t value;
    };
    // Each row spoils one thing: the first has the right pointer under the wrong format, the last
    // the right format and pointer in too few bytes. Pointers are widened to 64 bits, so the size
    // does not depend on the platform.
    const Case cases[] = {
        {"another format", otherFormat, 8, std::uint64_t(reinterpret_cast<std::uintptr_t>(value))},
        {"zero", depotFormat, 8, 0},
        {"an unknown pointer", depotFormat, 8, std::uint64_t(reinterpret_cast<std::uintptr_t>(&notAClass))},
        {"a short block", depotFormat, 4, std::uint64_t(reinterpret_cast<std::uintptr_t>(value))},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ui::DragData> data(ForeignData(c.format, c.bytes, c.value));
        // Starts as true, so the check below also fails if the responder never ran.
        bool outlineShown = true;
        // Has to be set before DoDragDrop, which runs it and comes back when the drag is over.
        ui::SetDragResponder([&](ui::DragSession& s) {
            s.MoveTo(ScreenOf(map->m_hWnd, POINT{50, 50}));
            outlineShown = !IsRectEmpty(&map->GetDropOutline());
            s.Drop();
        });
        EXPECT_EQ(DoDragDrop(*data, DROPEFFECT_COPY), DROPEFFECT_NONE) << c.what;
        EXPECT_FALSE(outlineShown) << c.what;
        EXPECT_EQ(op->NumSubOperators(), 0) << c.what;
    }
    EXPECT_EQ(theHold.NumUndoSteps(), 1) << "only the opening";
}

TEST_F(Depot, AReleaseBeforeTheDragDistanceDragsNothing) {
    OperatorPtr op = MakeDataOperator();
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    int drags = 0;
    ui::SetDragResponder([&](ui::DragSession& s) {
        // Counts the drags that begin. Cancelling ends an unexpected one at once, so the test
        // reports it and goes on.
        ++drags;
        s.Cancel();
    });
    const POINT start = DepotEntryPoint(view->GetDepot(), 0);
    ui::MouseEvent(WM_LBUTTONDOWN, start, MK_LBUTTON);
    // Three pixels across and two down stay below the distance at which a press becomes a drag,
    // and the release comes at the same point.
    ui::MouseEvent(WM_MOUSEMOVE, POINT{start.x + 3, start.y + 2}, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, POINT{start.x + 3, start.y + 2}, 0);
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(op->NumSubOperators(), 0);
}

TEST_F(Depot, AClassTheHostCannotCreateLeavesNoStep) {
    UncreatableClassDesc uncreatable;
    OperatorPtr op = MakeTestIconOperator();
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    DataMap* map = view->GetDataMap();
    // Compared again after the drop: a creation that fails must not leave even an empty step in
    // the undo list.
    const int before = theHold.NumUndoSteps();
    DragDepotEntry(view->GetDepot(), OfferedIndexOf(op.get(), &uncreatable), [&](ui::DragSession& s) {
        s.MoveTo(ScreenOf(map->m_hWnd, POINT{50, 50}));
        s.Drop();
    });
    EXPECT_EQ(op->NumSubOperators(), 0);
    EXPECT_EQ(theHold.NumUndoSteps(), before);
    // Exactly one message for the failed drop; the assertion also guards the index below.
    ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not create object");
}

TEST_F(Depot, TheOutlineLabelEndsInAnEllipsisAndFits) {
    // Seven pixels a character; the label has the box width less 34.
    auto width = [](const std::string& text) {
        int characters = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the two
        // bytes C3 84 make one character of 7 pixels.
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
        return 7 * characters;
    };
    struct Case {
        std::string label;
        int boxWidth;
        std::string expected;
    };
    // A width of 102 leaves 68 pixels: nine characters take 63 and ten would take 70, so six
    // letters and three dots remain. A width of 90 leaves 56, which is eight characters: "New ",
    // one two-byte letter and the dots.
    const Case cases[] = {
        {"New Value", 102, "New Value"},            // 63 <= 68
        {"New Output Standard", 102, "New Ou..."},  // nine characters with the ellipsis fit
        {"New Output Standard", 40, "..."},         // no room at all
        {"New \xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", 90, "New \xC3\x84..."},  // whole characters only
    };
    for (const Case& c : cases) {
        const std::string fitted = FitDropLabel(c.label, c.boxWidth, width);
        EXPECT_EQ(fitted, c.expected) << c.label << " in " << c.boxWidth;
        // The bare ellipsis is exempt: it is the shortest answer and is given even when its 21
        // pixels exceed the room, as with 40 - 34 = 6.
        if (fitted != c.label && fitted != "...") {
            EXPECT_LE(width(fitted), c.boxWidth - 34);
        }
    }
}

}  // namespace
}  // namespace dataview_test
