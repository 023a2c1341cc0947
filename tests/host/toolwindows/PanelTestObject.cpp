// The command-panel test object (see PanelTestObject.h).
#include "PanelTestObject.h"

#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/ui/Dialog.h"

namespace {

// Builds the one rollout the panel tests edit, from a class descriptor, a parameter block
// description and a dialog template joined by shared control and string ids.
// PreparePanelTestObjects must register the template, strings and class before a panel opens the
// object. Each object then gets its block from gPanelDesc, and its Begin and End calls are logged
// and handed on to that same descriptor.
class PanelTestObjectClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    // A void* carries no type, so the pointer is converted to Animatable* first; casting it back
    // to Animatable* then gives the right address.
    void* Create(BOOL) override { return static_cast<Animatable*>(new PanelTestObject("created")); }
    const TCHAR* ClassName() override { return "Panel Test Object"; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x5e570301, 0x1); }
    const TCHAR* Category() override { return ""; }
    HINSTANCE HInstance() override { return PanelTestModule(); }
};

// Defined ahead of gPanelParams because globals of one file are built in order and the block
// description takes this address.
PanelTestObjectClassDesc gPanelDesc;

// The block sits at reference 0, the index that GetReference and SetReference serve. The 1 after
// the template id is the title's string id, answered with "Panel Test" below. Each parameter ends
// with its own p_end, and the second p_end at the close ends the block.
ParamBlockDesc2 gPanelParams(0, "Parameters", 0, &gPanelDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,  //
                             kPanelTemplateId, 1, 0, nullptr,                                   //
                             kPanelCheck, "Enabled", TYPE_BOOL, 0, 0, p_default, FALSE,         //
                             p_ui, TYPE_SINGLECHECKBOX, kPanelCheckId, p_end,                   //
                             kPanelOpenFile, "Read_From_File", TYPE_FILENAME, 0, 0,             //
                             p_ui, TYPE_FILEOPENBUTTON, kPanelOpenId,                           //
                             p_caption, kPanelOpenCaption, p_file_types, kPanelFileTypes, p_end,
                             kPanelSaveFile, "Write_To_File", TYPE_FILENAME, 0, 0,  //
                             p_ui, TYPE_FILESAVEBUTTON, kPanelSaveId,               //
                             p_caption, kPanelSaveCaption, p_file_types, kPanelFileTypes, p_end, p_end);

// The cast yields null both for a null pointer and for a foreign class, so a is tested again to
// tell "-" from "?".
std::string NameOf(Animatable* a) {
    auto* o = dynamic_cast<PanelTestObject*>(a);
    return o ? o->name : a ? "?" : "-";
}

}  // namespace

HINSTANCE PanelTestModule() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x5e5703)); }

ClassDesc2* PanelTestObjectDesc() { return &gPanelDesc; }

std::vector<std::string>& PanelEditLog() {
    static std::vector<std::string> log;
    return log;
}

void PreparePanelTestObjects() {
    DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.cx = 108;
    t.cy = 520;  // taller than the panel: the rollup scrolls
    // The control ids must equal those in the p_ui entries of gPanelParams, which tie each
    // parameter to its control.
    t.items = {
        {WC_BUTTON, "Enabled", kPanelCheckId, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 6, 6, 90, 10},
        {WC_BUTTON, "None", kPanelOpenId, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 6, 22, 96, 14},
        {WC_BUTTON, "None", kPanelSaveId, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 6, 40, 96, 14},
        {WC_STATIC, "End of the rollout", 1503, WS_CHILD | WS_VISIBLE, 0, 6, 500, 96, 10}};
    ui::RegisterDialogTemplate(PanelTestModule(), kPanelTemplateId, t);
    SetParamMapStringFunc([](HINSTANCE inst, int id) -> std::string {
        if (inst != PanelTestModule()) return "";
        switch (id) {
            case 1: return "Panel Test";
            case kPanelOpenCaption: return "Read Cache File";
            case kPanelSaveCaption: return "Write Cache File";
            case kPanelFileTypes: return "Cache Files(*.pfc)|*.pfc|All Files(*.*)|*.*|";
            default: return "";
        }
    });
    ClassDirectory& dir = GetClassDirectory();
    // The lookup keeps a repeated call from adding the class twice, while the template and strings
    // are registered anew each time.
    if (!dir.FindClass(gPanelDesc.SuperClassID(), gPanelDesc.ClassID())) dir.AddClass(&gPanelDesc);
}

PanelTestObject::PanelTestObject(std::string n, bool makeBlocks) : name(std::move(n)) {
    if (makeBlocks) gPanelDesc.MakeAutoParamBlocks(this);
}

// The references are dropped here, not in a base destructor, because virtual calls there would no
// longer reach this class's SetReference. The guard comes first so that it covers the removal.
PanelTestObject::~PanelTestObject() {
    HoldSuspendGuard guard;
    DeleteAllRefsFromMe();
}

Class_ID PanelTestObject::ClassID() { return gPanelDesc.ClassID(); }

void PanelTestObject::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    // Logged before forwarding, so the entry precedes whatever the descriptor's own work may log.
    PanelEditLog().push_back("Begin " + name + " after " + NameOf(prev));
    gPanelDesc.BeginEditParams(ip, this, flags, prev);
}

void PanelTestObject::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    PanelEditLog().push_back("End " + name + " before " + NameOf(next));
    gPanelDesc.EndEditParams(ip, this, flags, next);
}
