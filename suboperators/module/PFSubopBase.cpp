// The common answers of the module's sub-operator classes (see the header).
#include "suboperators/module/PFSubopBase.h"

#include "host/object/RemapDir.h"
#include "host/params/ClassDesc2.h"
#include "host/ui/Gdi.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

// Every answer comes from whatever descriptor GetClassDesc returns at the moment of the call; a
// null one gives an empty name, no script interface and no rollout. The two icon getters fill the
// bitmap handles on demand, and the destructor deletes the ones that were filled.
PFSubopBase::~PFSubopBase() {
    for (HBITMAP* icon : {&m_activeIcon, &m_inactiveIcon, &m_invalidIcon})
        if (*icon) DeleteObject(*icon), *icon = nullptr;
}

void PFSubopBase::GetClassName(TSTR& s) {
    ClassDesc* desc = GetClassDesc();
    const TCHAR* name = desc ? desc->ClassName() : nullptr;
    s = name ? name : "";
}

FPInterfaceDesc* PFSubopBase::GetDescByID(Interface_ID id) { return SubopDescByID(GetClassDesc(), id); }

void PFSubopBase::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    if (auto* desc = dynamic_cast<ClassDesc2*>(GetClassDesc())) desc->BeginEditParams(ip, this, flags, prev);
}

void PFSubopBase::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    if (auto* desc = dynamic_cast<ClassDesc2*>(GetClassDesc())) desc->EndEditParams(ip, this, flags, next);
}

HBITMAP PFSubopBase::GetActiveIcon() {
    const bool valid = m_icons.invalid == 0 || IsValid();
    // The reference selects the cache slot, so each state keeps its own handle. A load that fails
    // leaves the slot null and is tried again on the next request.
    HBITMAP& icon = valid ? m_activeIcon : m_invalidIcon;
    if (!icon) icon = LoadBitmap(PluginModuleHandle(), MAKEINTRESOURCE(valid ? m_icons.active : m_icons.invalid));
    return icon;
}

HBITMAP PFSubopBase::GetInactiveIcon() {
    if (!m_inactiveIcon) m_inactiveIcon = LoadBitmap(PluginModuleHandle(), MAKEINTRESOURCE(m_icons.inactive));
    return m_inactiveIcon;
}

// Both blocks go through the same remap as the rest of the clone, which keeps shared references
// consistent. BaseClone comes last, when the copy already has its blocks.
void PFSubopBase::CloneCommon(PFSubopBase& copy, RemapDir& remap) {
    copy.ReplaceReference(0, remap.CloneRef(m_pblock));
    copy.ReplaceReference(1, remap.CloneRef(m_inputsPBlock));
    copy.CopyPDViewProperties(this);
    BaseClone(this, &copy, remap);
}

}  // namespace SubOperators
