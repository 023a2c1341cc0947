// The preset header: what a preset file tells about itself without its graph
// being loaded. It travels in the preset file's own header stream, so the
// preset folders can be scanned at start-up by reading headers alone.
//
// The icon is 16 by 16 colours, row after row (pixel x + 16 y). The file keeps
// only pixels 0 to 253: the last two pixels of the bottom row always come back
// as they were before the read (0 for a fresh header).
#pragma once

#include "host/base/ClassID.h"
#include "host/base/ColorRef.h"
#include "host/base/Strings.h"

#include <array>

namespace Corvane {

class CVNPresetDesc {
public:
    static constexpr int kIconSize = 16;
    static constexpr int kIconPixels = kIconSize * kIconSize;

    CVNPresetDesc();
    CVNPresetDesc(bool showInDepot, bool secondFlag, Class_ID presetClass, Class_ID operatorClass);

    // The colour of pixel (x, y); 0 outside the icon.
    COLORREF depotIcon(int x, int y) const;
    // A writable pixel; outside the icon a shared scratch cell whose value means nothing.
    COLORREF& _depotIcon(int x, int y);

    bool m_showInDepot = false;  // offered as a class of its own at the next start
    bool m_secondFlag = false;   // a further flag kept for the caller
    Class_ID m_presetClassID;    // the class id the preset takes as a class
    Class_ID m_operatorClassID;  // the kind of operator it was saved from
    CStr m_depotName;            // the name the depot shows: the preset name and its suffix
    CStr m_description;
    std::array<COLORREF, kIconPixels> m_icon{};
};

}  // namespace Corvane
