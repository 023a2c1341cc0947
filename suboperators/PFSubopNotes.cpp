// Notes: its block, descriptor and the text reactions.
#include "suboperators/PFSubopNotes.h"

#include "host/base/Resources.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/ui/Gdi.h"
#include "suboperators/PFSubopClassDesc.h"
#include "suboperators/SubOperators_GlobalFunctions.h"
#include "suboperators/SubOperators_Strings.h"

namespace SubOperators {
namespace {

// Provides an item that carries a text and calculates no data. The class descriptor and its two
// block descriptions are function-local statics, and each new item gets its blocks built through
// them. The text lives in the parameter block, where GetText and SetText reach it. A change
// reported by a block comes back to NotifyRefChanged, which refreshes the view and ends the
// message there.
enum : int {
    IDS_NOTES_DESCRIPTION = 769,
    IDS_NOTES_CLASS = 770,
    IDS_NOTES_DEPOT = 772,
    IDS_NOTES_COMMENTS = 773,
    IDS_NOTES_DEFAULT_TEXT = 774,
};
// NotesParamsDesc gives its default as a literal of its own, so an edit of the default text here
// does not reach the block.
const ResourceEntry kNotesStrings[] = {
    StringResource(IDS_NOTES_COMMENTS, "Comments"),
    StringResource(IDS_NOTES_DEFAULT_TEXT, "Type your comments here."),
};
const ModuleResources& NotesResources() {
    static ModuleResources resources(kNotesStrings, std::size(kNotesStrings));
    return resources;
}

constexpr int kIconActive = 771;
constexpr int kIconInactive = 769;

const SubopClassInfo kNotesInfo{kPFSubopNotesClassID,  "Notes", IDS_NOTES_CLASS, IDS_NOTES_DEPOT,
                                IDS_NOTES_DESCRIPTION, 770};

// Create casts to ReferenceTarget* before the pointer turns into void*, so the receiver has to
// cast back to that same type; another base could lie at another address.
class PFSubopNotesDesc : public PFSubopClassDesc {
public:
    PFSubopNotesDesc() : PFSubopClassDesc(kNotesInfo) {}
    void* Create(BOOL loading) override { return static_cast<ReferenceTarget*>(new PFSubopNotes(loading != FALSE)); }
};

PFSubopNotesDesc& TheNotesDesc() {
    static PFSubopNotesDesc desc;
    return desc;
}

// The first p_end closes the parameter and the second the block; dropping either lets the argument
// list run on. The 0 after P_AUTO_CONSTRUCT is the block's reference number, which Clone relies
// on.
ParamBlockDesc2& NotesParamsDesc() {
    static ParamBlockDesc2 desc(0, "Parameters", IDS_PARAMETERS, &TheNotesDesc(), P_AUTO_CONSTRUCT, 0,
                                PFSubopNotes::kComments, "Comments", TYPE_STRING, 0, IDS_NOTES_COMMENTS, p_default,
                                "Type your comments here.", p_end, p_end);
    return desc;
}

// The 0 stands where Switch passes its kMaxInputs: Notes asks for no input sockets.
ParamBlockDesc2& NotesInputsDesc() {
    static std::unique_ptr<ParamBlockDesc2> desc = MakeInputsBlockDesc(&TheNotesDesc(), 0);
    return *desc;
}

}  // namespace

ClassDesc2* GetPFSubopNotesDesc() {
    NotesResources();
    return &TheNotesDesc();
}

PFSubopNotes::PFSubopNotes(bool loading) {
    (void)loading;
    // Both descriptions are built on their first call and tied to the class descriptor, so they
    // must exist before MakeAutoParamBlocks goes through that descriptor.
    NotesParamsDesc();
    NotesInputsDesc();
    GetPFSubopNotesDesc()->MakeAutoParamBlocks(this);
}

PFSubopNotes::~PFSubopNotes() {
    for (HBITMAP* icon : {&m_activeIcon, &m_inactiveIcon})
        if (*icon) DeleteObject(*icon), *icon = nullptr;
}

void PFSubopNotes::GetClassName(TSTR& s) { s = TheNotesDesc().ClassName(); }
ClassDesc* PFSubopNotes::GetClassDesc() { return GetPFSubopNotesDesc(); }
FPInterfaceDesc* PFSubopNotes::GetDescByID(Interface_ID id) { return SubopDescByID(GetClassDesc(), id); }

void PFSubopNotes::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    GetPFSubopNotesDesc()->BeginEditParams(ip, this, flags, prev);
}
void PFSubopNotes::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    GetPFSubopNotesDesc()->EndEditParams(ip, this, flags, next);
}

RefTargetHandle PFSubopNotes::Clone(RemapDir& remap) {
    // The constructor has already made blocks for the copy; the two ReplaceReference calls put
    // clones of this item's blocks in their place.
    auto* copy = new PFSubopNotes(true);
    copy->ReplaceReference(0, remap.CloneRef(GetReference(0)));
    copy->ReplaceReference(1, remap.CloneRef(GetReference(1)));
    copy->CopyPDViewProperties(this);
    BaseClone(this, copy, remap);
    return copy;
}

HBITMAP PFSubopNotes::GetActiveIcon() {
    // Loaded on first request and kept until the destructor; after a failed load the member is
    // still null, so the next call tries again.
    if (!m_activeIcon) m_activeIcon = LoadBitmap(PluginModuleHandle(), MAKEINTRESOURCE(kIconActive));
    return m_activeIcon;
}

HBITMAP PFSubopNotes::GetInactiveIcon() {
    if (!m_inactiveIcon) m_inactiveIcon = LoadBitmap(PluginModuleHandle(), MAKEINTRESOURCE(kIconInactive));
    return m_inactiveIcon;
}

bool PFSubopNotes::GetDynamicName(CStr& name, bool& extra) {
    (void)name;
    extra = false;
    return false;
}

bool PFSubopNotes::CalculateData(IObject* container, ICVNGlobalData* globals) {
    (void)container, (void)globals;
    // The container is left untouched: no data is stored and nothing is marked valid.
    return false;
}

const char* PFSubopNotes::GetText() { return m_pblock ? m_pblock->GetStr(kComments, 0) : ""; }

void PFSubopNotes::SetText(const char* text) {
    if (m_pblock) m_pblock->SetValue(kComments, 0, text ? text : "");
}

// A text edit is kept to the item: it changes nothing its dependents use.
RefResult PFSubopNotes::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                         RefMessage message) {
    if (message == REFMSG_CHANGE) {
        // The return stands outside this test, so a change from another reference stops here too,
        // without a view refresh.
        if (m_pblock && hTarget == m_pblock) UpdatePViewUI(m_pblock->LastNotifyParamID());
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
