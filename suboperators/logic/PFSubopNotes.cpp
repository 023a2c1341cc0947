// Notes: its block, descriptor, the text reactions and the rollout's text
// box.
//
// The box stores its text into "Comments" at every keystroke, so the item,
// saves and other open panels always see what is typed. What is typed while
// the box has the focus becomes one undo step when the box loses it; a change
// made without the focus is a step of its own.
#include "suboperators/logic/PFSubopNotes.h"

#include <map>
#include <string>
#include <vector>

#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {
namespace {

enum : int {
    IDS_NOTES_DESCRIPTION = 769,
    IDS_NOTES_CLASS = 770,
    IDS_NOTES_DEPOT = 772,
    IDS_NOTES_COMMENTS = 773,
    IDS_NOTES_DEFAULT_TEXT = 774,
    IDS_NOTES_EDIT = 7499,
};
const ResourceEntry kNotesStrings[] = {
    StringResource(IDS_NOTES_COMMENTS, "Comments"),
    StringResource(IDS_NOTES_DEFAULT_TEXT, "Type your comments here."),
    StringResource(IDS_NOTES_EDIT, "Edit Notes"),
};

constexpr int kTextBox = 1277;
constexpr WPARAM kRolloutUpdateControls = 100;

// Dialog 435: the text box fills the rollout.
const DialogTemplate& NotesRolloutTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(84);
        t.items = {RolloutControl(WC_EDIT, kTextBox,
                                  ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                                  "", 2, 2, 104, 80)};
        return t;
    }();
    return tmpl;
}

// The texts above and the rollout's dialog, registered under the module's
// handle on first use.
const ModuleResources& NotesResources() {
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> all(std::begin(kNotesStrings), std::end(kNotesStrings));
        all.push_back({RT_DIALOG, 435, &NotesRolloutTemplate(), 1});
        return all;
    }();
    static ModuleResources resources(entries.data(), entries.size());
    return resources;
}

std::string BoxText(HWND box) {
    const int n = GetWindowTextLength(box);
    if (n <= 0) return {};
    std::string text(std::size_t(n) + 1, '\0');
    const int got = GetWindowText(box, text.data(), n + 1);
    text.resize(std::size_t(got > 0 ? got : 0));
    return text;
}

std::string BlockText(IParamBlock2* block) {
    const char* text = block->GetStr(PFSubopNotes::kComments, 0);
    return text ? text : "";
}

class PFSubopNotesDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        HWND box = GetDlgItem(hWnd, kTextBox);
        if (!block || !box) return FALSE;
        if (msg == WM_INITDIALOG) {
            SetWindowText(box, BlockText(block).c_str());
        } else if (msg == WM_COMMAND && LOWORD(wParam) == kRolloutUpdateControls) {
            Show(hWnd, box, block);
        } else if (msg == WM_COMMAND && LOWORD(wParam) == kTextBox) {
            switch (HIWORD(wParam)) {
                case EN_SETFOCUS:
                    // Typed keys go to the box, not to the host's shortcuts.
                    if (Interface* ip = GetCOREInterface()) ip->DisableAccelerators();
                    m_sessions[hWnd] = BlockText(block);
                    break;
                case EN_KILLFOCUS:
                    Commit(hWnd, block);
                    if (Interface* ip = GetCOREInterface()) ip->EnableAccelerators();
                    break;
                case EN_CHANGE:
                    Store(hWnd, block, BoxText(box));
                    break;
                default:
                    break;
            }
        } else if (msg == kParamMapMsgDestroy && m_sessions.count(hWnd)) {
            // Closed while typing: keep the edit and give the shortcuts back.
            Commit(hWnd, block);
            if (Interface* ip = GetCOREInterface()) ip->EnableAccelerators();
        }
        return FALSE;
    }

private:
    // Shows the stored text when it differs from the box's (undo, redo, a
    // script or another panel changed it); during an edit such a change
    // starts the edit's undo step afresh.
    void Show(HWND hWnd, HWND box, IParamBlock2* block) {
        if (hWnd == m_committing) return;
        const std::string text = BlockText(block);
        if (text == BoxText(box)) return;
        SetWindowText(box, text.c_str());
        auto session = m_sessions.find(hWnd);
        if (session != m_sessions.end()) session->second = text;
    }

    void Store(HWND hWnd, IParamBlock2* block, const std::string& text) {
        if (text == BlockText(block)) return;
        if (m_sessions.count(hWnd)) {
            HoldSuspendGuard live;  // recorded as one step when the edit ends
            block->SetValue(PFSubopNotes::kComments, 0, text.c_str());
            return;
        }
        theHold.Begin();
        block->SetValue(PFSubopNotes::kComments, 0, text.c_str());
        theHold.Accept(GetString(IDS_NOTES_EDIT));
    }

    // Ends an edit: the text it started from and the text it ends with
    // become one undo step.
    void Commit(HWND hWnd, IParamBlock2* block) {
        auto session = m_sessions.find(hWnd);
        if (session == m_sessions.end()) return;
        const std::string start = std::move(session->second);
        m_sessions.erase(session);
        const std::string text = BlockText(block);
        if (text == start) return;
        m_committing = hWnd;
        {
            HoldSuspendGuard quiet;
            block->SetValue(PFSubopNotes::kComments, 0, start.c_str());
        }
        theHold.Begin();
        block->SetValue(PFSubopNotes::kComments, 0, text.c_str());
        theHold.Accept(GetString(IDS_NOTES_EDIT));
        m_committing = nullptr;
    }

    std::map<HWND, std::string> m_sessions;  // box text when the edit began, per open rollout
    HWND m_committing = nullptr;
};

ParamMap2UserDlgProc* NotesDlgProc() {
    static PFSubopNotesDlgProc proc;
    return &proc;
}

constexpr SubopIcons kIcons{771, 0, 769};

const SubopClassInfo kNotesInfo{kPFSubopNotesClassID,  "Notes", IDS_NOTES_CLASS, IDS_NOTES_DEPOT,
                                IDS_NOTES_DESCRIPTION, 770};

PFSubopClassDescFor<PFSubopNotes>& TheNotesDesc() {
    static PFSubopClassDescFor<PFSubopNotes> desc(kNotesInfo);
    return desc;
}

ParamBlockDesc2& NotesParamsDesc() {
    // The text has no control of the map: the dialog procedure moves it.
    static ParamBlockDesc2 desc(0, "Parameters", IDS_PARAMETERS, &TheNotesDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,  //
                                435, IDS_PARAMETERS, 0, NotesDlgProc(),                                             //
                                PFSubopNotes::kComments, "Comments", TYPE_STRING, 0, IDS_NOTES_COMMENTS, p_default,
                                "Type your comments here.", p_end, p_end);
    return desc;
}

// Both block descriptors are made when the module loads.
const SubopBlockDescs g_notesBlocks(NotesParamsDesc, &TheNotesDesc(), 0);

}  // namespace

ClassDesc2* GetPFSubopNotesDesc() {
    NotesResources();
    return &TheNotesDesc();
}

PFSubopNotes::PFSubopNotes(bool loading) : PFSubopBase(kIcons) {
    (void)loading;
    GetPFSubopNotesDesc()->MakeAutoParamBlocks(this);
}

ClassDesc* PFSubopNotes::GetClassDesc() { return GetPFSubopNotesDesc(); }

RefTargetHandle PFSubopNotes::Clone(RemapDir& remap) { return CloneInto(new PFSubopNotes(true), remap); }

bool PFSubopNotes::CalculateData(IObject* container, ICVNGlobalData* globals) {
    (void)container, (void)globals;
    return false;
}

const char* PFSubopNotes::GetText() { return m_pblock ? m_pblock->GetStr(kComments, 0) : ""; }

void PFSubopNotes::SetText(const char* text) {
    if (m_pblock) m_pblock->SetValue(kComments, 0, text ? text : "");
}

// A text edit is kept to the item: it changes nothing its dependents use.
// Open rollouts show the new text (an undo, or an edit in another panel).
RefResult PFSubopNotes::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                         RefMessage message) {
    if (message == REFMSG_CHANGE) {
        if (m_pblock && hTarget == m_pblock) {
            UpdatePViewUI(m_pblock->LastNotifyParamID());
            RefreshUI(kRolloutUpdateControls);
        }
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
