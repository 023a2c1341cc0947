// The clone drag: Shift held and the left button dragging an item (or the
// selection) whose copy is already in the operator's clone buffer.
// Translucent images of the items follow the pointer; at the release a small
// dialog asks for copies or instances, and the operator pastes the buffer
// moved by the drag's distance: from the press to the release, so the copies
// keep the offset the pointer had on the item when it was pressed. The mode
// that starts the drag hands it the press point before any other point. The
// right release, or Cancel, pastes nothing.
//
// Images: a box gives one image; a block one image of all its members (a
// temporary block item drawn in its place); a group one image of its frame
// and the images of every box and block inside it. Nothing is imaged twice.
// Group images stand first, larger groups (more direct members) before
// smaller ones, so nested frames are drawn over the frames around them.
#pragma once

#include <memory>
#include <vector>

#include "dataoperator/dataview/modes/DMMouseMode.h"

class IPDViewItem;

namespace RADudeda {

class DMBlock;
class DMGroup;
class DMOperator;

struct CloneImage {
    DMItem* item = nullptr;            // what is drawn (a box, the temporary block)
    DMGroup* group = nullptr;          // group images
    POINT location{0, 0};              // map point of the image
    bool block = false;
    bool groupImage = false;
    std::unique_ptr<DMBlock> ownBlock;  // the temporary block of a block image
    ~CloneImage();
};

class CloneMode : public OperatorMouseMode {
public:
    // One dragged item; none shows "Can not clone item".
    explicit CloneMode(DMItem* item);
    // The dragged selection; an empty list shows "Can not clone items".
    explicit CloneMode(const std::vector<DMItem*>& items);
    ~CloneMode() override;

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override;
    void DrawFeedback(CDC* dc) override;
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap* window) override;
    bool IsStartPending() override { return m_startPending; }
    bool IsBusy() override { return m_busy; }

    int NumImages() const { return int(m_images.size()); }
    const CloneImage& GetImage(int i) const { return *m_images[size_t(i)]; }
    POINT GetOrigin() const { return m_origin; }

private:
    void ImageItem(DMItem* item);
    void ImageSubop(DMOperator* box);
    void ImageBlock(DMBlock* block);
    void ImageGroup(DMGroup* group);
    void OrderGroupImages();
    bool Recorded(IPDViewItem* view) const;
    // The image's rectangle in map coordinates.
    RECT ImageRect(const CloneImage& image) const;
    // Asks copies or instances; true when confirmed.
    bool RunDialog();

    POINT m_current{0, 0}, m_previous{0, 0}, m_origin{0, 0};
    bool m_startPending = true;
    bool m_hasGroupImages = false;
    RECT m_lastFeedback{0, 0, 0, 0};
    std::vector<std::unique_ptr<CloneImage>> m_images;
    std::vector<IPDViewItem*> m_views;
    std::vector<DMGroup*> m_groups;
    bool m_dialogOpen = false;
    bool m_busy = false;
    bool m_confirmed = false;
};

// The clone options dialog (template 405): Copy (1349) or Instance (1350),
// the remembered choice checked at the start, placed 35 pixels left of and
// 80 pixels above the cursor. OK stores the choice and ends with 1, Cancel
// ends with 0.
INT_PTR CloneOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

enum CloneOptionsControl : int {
    kCloneOptionsDialog = 405,
    kCloneOptionsCopy = 1349,
    kCloneOptionsInstance = 1350,
};

}  // namespace RADudeda
