// Painting of block boxes.
//
// A block follows the box recipe (socket plates, body, open/close mark, stubs
// and bus), with sockets typed by its first member (inputs, filter) and its
// last (output). Left of the body lies the name band, grey 117 (white while
// the block is selected) carrying the first two characters of the block's
// name, its number. An open block shows one row per member: icon, label
// (italic when instanced) in the member's colour, the white highlight of a
// selected member, a black outline around the member pressed for extraction
// and the red comments mark; members being extracted are left out. A closed
// block shows a small picture of a stack instead of the rows.
#include <algorithm>
#include <string>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/ItemPainting.h"
#include "host/ui/AfxWin.h"

namespace RADudeda {

using namespace painting;

namespace {

constexpr COLORREF kBandFill = 0x757575;  // 117, 117, 117
constexpr int kRow = 21;
constexpr int kBand = 17;  // the name band's width

// The first n whole (UTF-8) characters of a text.
std::string FirstCharacters(const std::string& text, int n) {
    size_t end = 0;
    for (int k = 0; k < n && end < text.size(); ++k) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

void PaintBlock(DMBlock* block, HDC dc, POINT location, bool commentsMarks) {
    int n = block->NumViewItems();
    if (n <= 0 || !dc) return;
    IPDViewItem* head = block->GetViewItem(0);
    IPDViewItem* tail = block->GetViewItem(n - 1);
    BoxFrame f = BoxFrameAt(block, location);
    bool open = head && head->GetOpen();

    KeepSelection keep(dc);
    HBRUSH body = CreateSolidBrush(kBodyFill);
    HBRUSH highlight = CreateSolidBrush(kHighlightFill);
    HPEN outline = CreatePen(PS_SOLID, 1, block->GetFrameColor());
    HPEN stub = CreatePen(PS_SOLID, 1, block->GetLabelColor());
    SelectObject(dc, outline);
    SelectObject(dc, body);

    PaintSocketPlates(dc, block, f, head, tail ? tail->GetOutputType() : CVNRawDataType::Undef,
                      block->GetLabelColor());
    SelectObject(dc, body);
    Rectangle(dc, f.item.x, f.bodyTop, f.item.x + f.width, f.bodyTop + f.height);

    // The name band and the block's number.
    HRGN band = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(band, block->BandRegion(), nullptr, RGN_COPY);
    OffsetRgn(band, f.layout.x, f.layout.y);
    HBRUSH bandFill = CreateSolidBrush(block->IsSelected() ? kHighlightFill : kBandFill);
    FillRgn(dc, band, bandFill);
    DeleteObject(bandFill);
    DeleteObject(band);
    SelectObject(dc, block->GetBandFont());
    std::string number = FirstCharacters(block->GetLabel().str(), 2);
    SIZE numberSize{0, 0};
    GetTextExtentPoint32(dc, number.c_str(), int(number.size()), &numberSize);
    SetTextColor(dc, block->GetTextColor(-1));
    SetBkMode(dc, TRANSPARENT);
    // Centred in the band, whose 17 columns end just left of the body.
    TextOut(dc, f.item.x - kBand + (kBand - numberSize.cx) / 2, f.bodyTop, number.c_str(), int(number.size()));
    // The outline goes over the band text.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, f.item.x, f.bodyTop, f.item.x + f.width, f.bodyTop + f.height);

    if (open) {
        const std::vector<int>& extracted = block->ExtractedMembers();
        HPEN pressedPen = CreatePen(PS_SOLID, 1, 0x000000);
        for (int i = 0; i < n; ++i) {
            if (std::find(extracted.begin(), extracted.end(), i) != extracted.end()) continue;
            IPDViewItem* member = block->GetViewItem(i);
            POINT t = block->GetTitleOrigin(i);
            RECT r{t.x + 21, t.y + 1, f.width - 2, t.y + 20};
            OffsetRect(&r, f.layout.x, f.layout.y);
            if (block->IsMemberSelected(i)) {
                SelectObject(dc, GetStockObject(NULL_PEN));
                SelectObject(dc, highlight);
                Rectangle(dc, r.left, r.top, r.right, r.bottom);
            }
            if (block->GetPressedMember() == i) {
                SelectObject(dc, pressedPen);
                SelectObject(dc, GetStockObject(NULL_BRUSH));
                Rectangle(dc, r.left, r.top, r.right, r.bottom);
            }
            DrawBitmap(dc, block->GetIconBitmap(i), f.layout.x + t.x, f.layout.y + t.y, 21, 21);
            // The label's middle: 13 (upright) or 10 (flipped) below the top
            // of the member's row, the first row starting at the body's top.
            int tx = member && member->HasIcon() ? 28 : 6;
            int middle = f.bodyTop + (f.flipped ? 10 : 13) + kRow * block->RowOf(i);
            SelectObject(dc, member && member->IsInstanced() ? block->GetItalicFont() : block->GetTitleFont());
            FittedText text = FitText(dc, block->GetMemberLabel(i).str(), f.width - tx - 3);
            WriteFitted(dc, text, f.layout.x + tx, middle, block->GetTextColor(i));
            if (commentsMarks && member && member->HasComments()) {
                POINT mark[3] = {POINT{0, 0}, POINT{6, 0}, POINT{0, 6}};
                HRGN region = PolygonRegion(mark, 3, POINT{f.layout.x + t.x + 21, f.layout.y + t.y + 1});
                HBRUSH red = CreateSolidBrush(kCommentsMark);
                FillRgn(dc, region, red);
                DeleteObject(red);
                DeleteObject(region);
            }
        }
        SelectObject(dc, outline);
        DeleteObject(pressedPen);
    } else {
        RECT picture = block->GetClosedPictureRect();
        DrawBitmap(dc, block->GetClosedBitmap(), f.layout.x + picture.left, f.layout.y + picture.top, 28, 26);
    }
    PaintOpenCloseMark(dc, block, f);

    SelectObject(dc, stub);
    POINT first = block->GetTitleOrigin(0);
    RECT out = block->GetOutputSocket();
    StubRows rows;
    rows.outputFrom = int(out.top);
    rows.outputTo = int(out.bottom);
    if (!f.flipped)
        rows.busY = first.y - 1;
    else if (open)
        rows.busY = first.y + 21;
    else
        rows.busY = (block->HasOutput() ? 8 : 1) + 26;
    rows.busLeft = first.x + 10;
    PaintStubs(dc, block, f, head, rows);

    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(stub);
    DeleteObject(outline);
    DeleteObject(highlight);
    DeleteObject(body);
}

}  // namespace

void DMBlock::Draw(CDC* dc) { PaintBlock(this, dc ? dc->GetSafeHdc() : nullptr, GetLocation(), true); }

void DMBlock::DrawAt(CDC* dc, POINT position) { PaintBlock(this, dc ? dc->GetSafeHdc() : nullptr, position, false); }

}  // namespace RADudeda
