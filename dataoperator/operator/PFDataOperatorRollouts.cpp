// The Data Operator's rollouts: which templates its "Control" and
// "Parameters" rollouts use, and the height bookkeeping of the
// exposed-parameters rollout ("Parameters" 11, RolloutLayout.h).
#include <algorithm>
#include <vector>

#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/operator/RolloutLayout.h"
#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/params/ClassDesc2.h"
#include "host/params/ParamBlockDesc2.h"

namespace RADudeda {

namespace {

constexpr ParamID kPar_EntryHeight = 3;
constexpr ParamID kPar_LastTable = 10;
constexpr ParamID kPar_LayoutWord = 11;

}  // namespace

bool IsExposureBlockConsistent(IParamBlock2* block) {
    if (!block) return false;
    const int count = block->Count(0);
    for (ParamID id = 1; id <= kPar_LastTable; ++id)
        if (block->Count(id) != count) return false;
    return true;
}

void PFDataOperator::RecalcExposureLayout() {
    if (!m_control) HostAssert("PFDataOperator", __LINE__, "the Control block");
    if (!m_parameters || !IsExposureBlockConsistent(m_parameters)) return;
    std::vector<ExposureEntryLayout> entries(size_t(m_parameters->Count(kPar_EntryKind)));
    for (int i = 0; i < int(entries.size()); ++i)
        entries[size_t(i)] = {m_parameters->GetInt(kPar_EntryKind, 0, i), m_parameters->GetInt(kPar_EntryHeight, 0, i)};
    const int word = ComputeExposureLayout(entries);
    if (m_parameters->GetInt(kPar_LayoutWord) != word) m_parameters->SetValue(kPar_LayoutWord, 0, word);
}

int PFDataOperator::GetExposureRolloutHeight() {
    if (!m_control) HostAssert("PFDataOperator", __LINE__, "the Control block");
    if (!m_parameters) return 0;
    if (LayoutNeedsRecalc(m_parameters->GetInt(kPar_LayoutWord))) RecalcExposureLayout();
    return LayoutTotal(m_parameters->GetInt(kPar_LayoutWord));
}

void PFDataOperator::AddExposureRolloutHeight(int a, int b) {
    if (!m_control) HostAssert("PFDataOperator", __LINE__, "the Control block");
    if (b < a) HostAssert("PFDataOperator", __LINE__, "b >= a");
    if (!m_parameters) return;
    if (LayoutNeedsRecalc(m_parameters->GetInt(kPar_LayoutWord))) RecalcExposureLayout();
    m_parameters->SetValue(kPar_LayoutWord, 0, AddToExposureLayout(m_parameters->GetInt(kPar_LayoutWord), a, b));
}

int PFDataOperator::NumPViewParamBlocks() const {
    auto* self = const_cast<PFDataOperator*>(this);
    RolloutState state;
    state.hasControl = m_control != nullptr;
    state.header = m_control && m_control->GetInt(kCtl_HasExposureHeader);
    state.hasParameters = m_parameters != nullptr;
    // The icon flag the block holds: a loaded preset may have made this operator an icon operator.
    state.icon = m_control ? m_control->GetInt(kCtl_IsIcon) != 0 : m_icon;
    state.preset = m_preset;
    if (m_control) {
        state.customIcons = m_control->GetInt(kCtl_PresetCustomIcons) != 0;
        state.exposeActivity = m_control->GetInt(kCtl_ExposeActivity) != 0;
        state.exposeIcon = m_control->GetInt(kCtl_ExposeIcon) != 0;
    }
    if (state.header && m_parameters && !(m_preset && !state.customIcons)) {
        // Choosing a template is no edit of the person's: nothing is held.
        HoldSuspendGuard quiet;
        if (LayoutNeedsRecalc(m_parameters->GetInt(kPar_LayoutWord))) self->RecalcExposureLayout();
        state.layoutWord = m_parameters->GetInt(kPar_LayoutWord);
    }
    const RolloutChoice choice = ChooseRollouts(state);
    // The templates go to the block descriptors of this operator's class,
    // from which BeginEditParams opens the rollouts. The blocks' own
    // descriptors may be another class's (a preset's blocks keep the class
    // they were saved from, a loaded preset's those of the operator it was
    // loaded into): a choice left there would show nowhere and change what
    // that class's operators open with.
    auto* cd = dynamic_cast<ClassDesc2*>(GetClassDesc());
    auto setTemplate = [cd](BlockID id, int dialog) {
        if (!cd || !dialog) return;
        if (ParamBlockDesc2* desc = cd->GetParamBlockDescByID(id)) desc->dlg_template = dialog;
    };
    if (m_parameters) setTemplate(kParametersBlockID, choice.parametersTemplate);
    if (m_control) setTemplate(kControlBlockID, choice.controlTemplate);
    return choice.count;
}

IParamBlock2* PFDataOperator::GetPViewParamBlock(int index) const {
    const bool header = m_control && m_control->GetInt(kCtl_HasExposureHeader);
    if (m_preset && m_control) {
        // The icon flag the block holds, as NumPViewParamBlocks reads it.
        const bool activity = m_control->GetInt(kCtl_ExposeActivity) != 0;
        const bool icon = m_control->GetInt(kCtl_ExposeIcon) != 0 && m_control->GetInt(kCtl_IsIcon) != 0;
        if (!activity && !icon) return header ? m_parameters : nullptr;
    }
    return index == 1 ? m_parameters : m_control;
}

void PFDataOperator::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    const int count = NumPViewParamBlocks();
    if (count == 0 && m_preset) return;  // an empty preset shows nothing
    // The class opens a rollout for each of its automatic blocks; only the
    // blocks named here are shown (no "Parameters" rollout without exposed
    // entries, whose template would be whatever another operator left on
    // the shared descriptor). The others sit out this one opening.
    std::vector<IParamBlock2*> shown;
    for (int i = 0; i < count; ++i) shown.push_back(GetPViewParamBlock(i));
    std::vector<ParamBlockDesc2*> hidden;
    if (auto* cd = dynamic_cast<ClassDesc2*>(GetClassDesc())) {
        for (int i = 0; i < cd->NumParamBlockDescs(); ++i) {
            ParamBlockDesc2* desc = cd->GetParamBlockDesc(i);
            if (!desc || !(desc->flags & P_AUTO_UI)) continue;
            IParamBlock2* block = GetParamBlockByID(desc->ID);
            if (block && std::find(shown.begin(), shown.end(), block) == shown.end()) {
                desc->flags &= ~P_AUTO_UI;
                hidden.push_back(desc);
            }
        }
    }
    CorvaneTest::BeginEditParams(ip, flags, prev);
    for (ParamBlockDesc2* desc : hidden) desc->flags |= P_AUTO_UI;
}

void PFDataOperator::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    CorvaneTest::EndEditParams(ip, flags, next);
}

}  // namespace RADudeda
