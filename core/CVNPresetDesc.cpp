// The preset header's values and its icon accessors.
#include "core/CVNPresetDesc.h"

namespace Corvane {

namespace {
// Writes outside the icon land here and are never read back.
COLORREF gIconScratch = 0;

bool InsideIcon(int x, int y) {
    return x >= 0 && x < CVNPresetDesc::kIconSize && y >= 0 && y < CVNPresetDesc::kIconSize;
}
}  // namespace

// Both class ids start at (0, 0), not at the host's "no class" value.
CVNPresetDesc::CVNPresetDesc() : m_presetClassID(0, 0), m_operatorClassID(0, 0) {}

CVNPresetDesc::CVNPresetDesc(bool showInDepot, bool secondFlag, Class_ID presetClass, Class_ID operatorClass)
    : m_showInDepot(showInDepot),
      m_secondFlag(secondFlag),
      m_presetClassID(presetClass),
      m_operatorClassID(operatorClass) {}

COLORREF CVNPresetDesc::depotIcon(int x, int y) const { return InsideIcon(x, y) ? m_icon[x + kIconSize * y] : 0; }

COLORREF& CVNPresetDesc::_depotIcon(int x, int y) {
    if (!InsideIcon(x, y)) return gIconScratch;
    return m_icon[x + kIconSize * y];
}

}  // namespace Corvane
