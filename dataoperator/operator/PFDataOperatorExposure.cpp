// Parameter exposure: sub-operator parameters put on the Data Operator's own
// rollout.
//
// The user picks parameters of the graph's sub-operators (a gravity
// strength, a random seed, a target object) and puts them, with group boxes,
// labels and spacers, on the operator's "Parameters" rollout. The entries are
// rows of eleven parallel tables of that block (ExposureRules.h). Spinner,
// check-box and list entries share the source parameter's controller with
// their value slot, so the rollout edits the sub-operator's parameter and its
// animation; node and name entries keep a copy that PullExposedValues keeps
// in step with the source.
//
// Every edit is one undo step whose records go in a fixed order
// (ExposureRests.h). An edit that touches several tables leaves their counts
// unequal until its last step (appending an element to table 6 first and
// deleting it at the end where the counts would not change otherwise), and
// every reader does nothing on unequal tables, so that only the last change
// notification of an edit refreshes the windows and the rollouts. Every
// check runs before the hold opens: a refused edit records nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/ICVNDataExposure.h"
#include "core/IPDViewItem.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/ExposureRests.h"
#include "dataoperator/operator/ExposureRules.h"
#include "dataoperator/operator/ExposureValidator.h"
#include "dataoperator/operator/MasterSwitchDialog.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Log.h"
#include "host/base/Resources.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

namespace RADudeda {

namespace {

enum ExposureString : int {
    IDS_NONE = 114,
    IDS_EXPOSE_DATA_PARAMETER = 181,
    IDS_SPACER_LABEL = 182,
    IDS_REMOVE_ALL_PARAMETERS = 183,
    IDS_REMOVE_EXPOSED_PARAMETER = 185,
    IDS_PARAMETER_CHANGE_TEXT = 277,
    IDS_UPDATE_DATA_PARAMETER = 360,
    IDS_MOVE_EXPOSED_PARAMETER = 361,
    IDS_DELETED_NODE = 362,
};

const ResourceEntry kExposureStrings[] = {
    StringResource(IDS_NONE, "None"),
    StringResource(IDS_EXPOSE_DATA_PARAMETER, "Expose Data Parameter"),
    StringResource(IDS_SPACER_LABEL, "---"),
    StringResource(IDS_REMOVE_ALL_PARAMETERS, "Remove All Parameters"),
    StringResource(IDS_REMOVE_EXPOSED_PARAMETER, "Remove Exposed Parameter"),
    StringResource(IDS_UPDATE_DATA_PARAMETER, "Update Data Parameter"),
    StringResource(IDS_MOVE_EXPOSED_PARAMETER, "Move Exposed Parameter"),
    StringResource(IDS_DELETED_NODE, "<deleted>"),
};
const ModuleResources kExposureResources(kExposureStrings, std::size(kExposureStrings));

// The rebuild command is sent before the refresh command when the tables change, while a mere
// change of values sends the refresh alone. Both go to Refresh for the operator's windows and to
// RefreshUI for the parameter map.
constexpr WPARAM kExposureCommandRebuild = 101;
constexpr WPARAM kExposureCommandRefresh = 102;

// A spacer is told from a group box or a label by its text alone, so a layout entry typed as
// exactly "---" becomes a spacer whatever its width. A null label is not a spacer. The constant
// kSpacerLabel stands in when the string resource yields null.
bool IsSpacerLabel(const char* label) {
    const char* spacer = GetString(IDS_SPACER_LABEL);
    return label && std::strcmp(label, spacer ? spacer : kSpacerLabel) == 0;
}

// The sub-operator parameter an entry or a tree index names.
struct SourceParam {
    // The pointers are borrowed, not owned. A lookup stops at the first thing it cannot find and
    // leaves the later fields at their defaults, so callers test Complete() or def before they use
    // the block.
    ReferenceTarget* source = nullptr;
    ICVNDataExposure* exposure = nullptr;
    IParamBlock2* block = nullptr;
    const ParamDef* def = nullptr;
    ParamID id = -1;
    // Block 2, parameter 5 packs to 2 * 256 + 5 = 517; shifting right by 8 gives the 2 back and
    // masking with 0xff gives the 5. The parameter id therefore has to fit in eight bits.
    int code = 0;  // block id << 8 | parameter id
    bool Complete() const { return source && exposure && block && def; }
};

// The definition of id in the block, or null when the block declares none.
const ParamDef* DefinitionOf(IParamBlock2* block, ParamID id) {
    if (!block || id < 0) return nullptr;
    // GetParamDef returns a reference and so cannot report a miss by null. Comparing the ID found
    // with the ID asked for is what tells a real definition from some other one.
    ParamDef& def = block->GetParamDef(id);
    return def.ID == id ? &def : nullptr;
}

// Gathers what the rules need to choose an entry's kind. The checkBox flag is the user's wish and
// is passed on as it is; ExposureKindOf decides what comes of it.
ExposedParamShape ShapeOf(const ParamDef& def, ICVNDataExposure* exposure, bool checkBox) {
    ExposedParamShape s;
    s.type = def.type;
    // A parameter without a control of its own has no meaningful ctrl_type, so it is treated as a
    // spinner.
    s.controlType = def.has_ui ? def.ctrl_type : TYPE_SPINNER;
    s.editType = def.edit_type;
    s.numChoices = exposure ? exposure->NumChoices() : 0;
    s.checkBox = checkBox;
    return s;
}

// The definition's range, as floats (ints converted).
bool DefinitionRange(const ParamDef& def, float& low, float& high) {
    // Without a declared range low and high stay untouched. ExposeParameter and
    // UpdateExposedParameter rely on this: they ignore the result and keep the range they were
    // given.
    if (!def.has_range) return false;
    // The table flag is masked off so that a table of integers is read like a single integer. The
    // limits have an integer and a float member, and reading the wrong one would give a
    // meaningless number.
    const int base = def.type & ~TYPE_TAB;
    const bool integer = base == TYPE_INT || base == TYPE_TIMEVALUE;
    low = integer ? float(def.range_low.i) : def.range_low.f;
    high = integer ? float(def.range_high.i) : def.range_high.f;
    return true;
}

// Because of the NaN rule, UpdateExposedParameter counts a NaN limit as changed each time and
// writes it again, rather than taking two NaNs for equal.
bool SameFloat(float a, float b) { return a == b; }  // a NaN is never the same

std::string ExposedNodeName(INode* node) {
    // A null node gives the deleted text, while a node whose name is null gives an empty string,
    // so the two cases stay apart in a list of names.
    if (!node) return GetString(IDS_DELETED_NODE) ? GetString(IDS_DELETED_NODE) : "<deleted>";
    const char* name = node->GetName();
    return name ? name : "";
}

}  // namespace

std::string PFDataOperator::GetDisplayName() {
    CStr name;
    // The operator's own name comes first, as NotifyStructureChanged fills it in. The object name
    // is used only when that leaves the string empty, and a null object name ends as an empty
    // string.
    NotifyStructureChanged(name);
    if (name.Length() > 0) return name.data();
    const char* object = GetObjectName();
    return object ? object : "";
}

// ---- reading the tables ----

std::vector<ExposureEntryShape> PFDataOperator::ExposureShapes() {
    std::vector<ExposureEntryShape> shapes;
    // An empty result means either no entries or tables of unequal length. A caller for which that
    // difference matters has to ask IsExposureBlockConsistent itself, as GetFreeSlotID does.
    if (!m_parameters || !IsExposureBlockConsistent(m_parameters)) return shapes;
    shapes.resize(size_t(m_parameters->Count(kExpKind)));
    for (int i = 0; i < int(shapes.size()); ++i)
        shapes[size_t(i)] = {m_parameters->GetInt(kExpKind, 0, i), m_parameters->GetInt(kExpWidth, 0, i)};
    return shapes;
}

namespace {

// The source parameter of entry i as the tables name it.
SourceParam EntrySource(IParamBlock2* p, int i) {
    SourceParam s;
    s.source = p->GetReferenceTarget(kExpSource, 0, i);
    s.exposure = GetDataExposureInterface(s.source);
    s.code = p->GetInt(kExpCode, 0, i);
    // A deleted source comes back as null. The block then stays null, DefinitionOf turns that into
    // a null definition, and callers skip the entry by testing def.
    s.id = ParamID(s.code & 0xff);
    s.block = s.source ? s.source->GetParamBlockByID(BlockID(s.code >> 8)) : nullptr;
    s.def = DefinitionOf(s.block, s.id);
    return s;
}

}  // namespace

// The parameter a tree index names; incomplete when anything is missing.
static SourceParam TreeSource(PFDataOperator& op, int treeIndex) {
    SourceParam s;
    // The low byte is a parameter number counted from 1, and 0 stands for a layout entry. Index
    // 0x0302 means sub-operator 3, second exposed parameter, so GetExposedParam is asked for
    // position 1. This is not the stored code, which carries the block id in the high part.
    const int number = treeIndex & 0xff;
    s.source = op.GetSubOperator(treeIndex >> 8);
    s.exposure = GetDataExposureInterface(s.source);
    if (!s.exposure || number == 0) return s;
    BlockID block = 0;
    ParamID id = -1;
    if (!s.exposure->GetExposedParam(number - 1, block, id)) return s;
    s.id = id;
    // The code is built from the block and parameter ids and not from the tree index, so a stored
    // entry does not depend on the position of the sub-operator in the graph.
    s.code = (int(block) << 8) | (int(id) & 0xff);
    s.block = s.source->GetParamBlockByID(block);
    s.def = DefinitionOf(s.block, id);
    return s;
}

bool PFDataOperator::HasExposableParameters() {
    if (!m_control) return false;
    for (int i = 0; i < m_control->Count(kCtl_SubOperators); ++i) {
        ReferenceTarget* sub = m_control->GetReferenceTarget(kCtl_SubOperators, 0, i);
        IPDViewItem* item = GetPDViewItemInterface(sub);
        ICVNDataExposure* exposure = GetDataExposureInterface(sub);
        // A sub-operator counts only when it is an active view item and offers at least one
        // parameter; the first such one ends the search.
        if (item && item->IsActive() && exposure && exposure->NumExposedParams() > 0) return true;
    }
    return false;
}

void PFDataOperator::SyncHasExposableParameters() {
    // The flag is written only while a hold is open, so that its change belongs to the undo step
    // of the edit that caused it. ExposeParameter therefore calls this before it accepts the hold.
    // An unchanged flag is not written, which avoids a needless notification.
    if (!m_control || !theHold.Holding()) return;
    const int has = HasExposableParameters() ? 1 : 0;
    if (m_control->GetInt(kCtl_HasExposableParameters) != has) m_control->SetValue(kCtl_HasExposableParameters, 0, has);
}

int PFDataOperator::GetFreeSlotID(int kind) {
    const std::vector<ExposureEntryShape> shapes = ExposureShapes();
    // With unequal tables the shapes are empty, which would look as if every slot were free. The
    // check returns -1 instead.
    if (m_parameters && !IsExposureBlockConsistent(m_parameters)) return -1;
    const std::vector<ExposureEntryRead> read = ReadExposureEntries(shapes);
    // Entries of a kind fill its slots from the first one on, in entry order, so the number of
    // readable entries is enough to find the next free slot. Unreadable entries own no slot, and
    // their kind is not used as an index.
    ExposureCounts counts;
    for (size_t i = 0; i < shapes.size(); ++i)
        if (read[i].readable) ++counts.perKind[shapes[i].kind];
    return FreeExposureSlot(counts, kind);
}

int PFDataOperator::GetExposedParamSlotType(int treeIndex) {
    if ((treeIndex & 0xff) == 0 || treeIndex < 0 || (treeIndex >> 8) >= NumSubOperators()) return 0;
    SourceParam s = TreeSource(*this, treeIndex);
    if (!s.Complete()) return 0;
    // Asks for the type as if the check box were wanted, since no entry exists yet that could say
    // otherwise. Layout entries and indexes that name nothing have already returned 0.
    return ExposureSlotTypeOf(ShapeOf(*s.def, s.exposure, true));
}

ICVNDataExposure* PFDataOperator::FindSlotExposure(int slot) {
    // Only the copy kinds have an exposure to look up here; controller kinds follow their source
    // without one. An entry found may still give null when its source is gone. With unequal tables
    // the search list is empty and the loop does not run.
    if (!IsCopyKind(KindOfSlot(slot))) return nullptr;
    const std::vector<ExposureEntryShape> shapes = ExposureShapes();
    const std::vector<ExposureEntryRead> read = ReadExposureEntries(shapes);
    for (size_t i = 0; i < read.size(); ++i)
        if (read[i].readable && read[i].slot == slot)
            return GetDataExposureInterface(m_parameters->GetReferenceTarget(kExpSource, 0, int(i)));
    return nullptr;
}

// ---- checks ----

bool PFDataOperator::CanExposeParameter(int treeIndex, const char* label, int width, bool checkBox) {
    if (!m_control || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return false;
    const int height = GetExposureRolloutHeight();
    // This lower gate stops new entries, spacers included, before anything is known about their
    // own height. The last line then checks the height the entry would add.
    if (height >= kExposureAddHeightLimit) return false;
    const ExposureCounts counts = CountExposure(ExposureShapes());
    if (treeIndex < 0 || (treeIndex >> 8) >= NumSubOperators()) return false;
    int base = 0;
    if ((treeIndex & 0xff) == 0) {
        // A spacer has no base height to add up here, so it is accepted at once. ExposeParameter
        // measures the height the user gave it.
        if (IsSpacerLabel(label)) return true;
        const int kind = width > kNarrowWidthLimit ? kExposeGroupBox : kExposeLabel;
        if (!FitsExposure(counts, kind, width)) return false;
        base = ExposureBaseHeight(kind, width);
    } else {
        SourceParam s = TreeSource(*this, treeIndex);
        if (!s.Complete()) return false;
        const int kind = ExposureKindOf(ShapeOf(*s.def, s.exposure, checkBox));
        if (kind == 0 || !FitsExposure(counts, kind, width)) return false;
        base = ExposureBaseHeight(kind, width);
    }
    // Only the base height is known at this point. ExposeParameter repeats the test with the extra
    // height included, so a yes here can still end in a refusal there.
    return height + base <= kExposureHeightLimit;
}

bool PFDataOperator::CanChangeEntryWidth(int index, int width) {
    if (!m_control || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return false;
    if (index < 0 || index >= m_parameters->Count(kExpKind)) return false;
    const int kind = m_parameters->GetInt(kExpKind, 0, index);
    const int old = m_parameters->GetInt(kExpWidth, 0, index);
    // A list, node or name entry takes a label row while narrow and a frame while wide.
    if (kind != kExposeList && kind != kExposeNode && kind != kExposeString) return true;
    const bool wasWide = old > kNarrowWidthLimit, wide = width > kNarrowWidthLimit;
    // A change that stays on the same side of the narrow limit uses the same kind of control and
    // needs no new one from a pool.
    if (wasWide == wide) return true;
    const ExposureCounts counts = CountExposure(ExposureShapes());
    // Only the pool the entry moves into is checked, since the control it gives up belongs to the
    // other pool. With all frames in use an entry cannot go wide, though it could still go narrow.
    return wide ? counts.frames < kMaxFrames : counts.labelRows < kMaxLabelRows;
}

// The sources of the entries that are Switches, in entry order (one entry may be left out).
static std::vector<ReferenceTarget*> MasterCandidates(IParamBlock2* p, int except) {
    std::vector<ReferenceTarget*> candidates;
    for (int i = 0; i < p->Count(kExpSource); ++i) {
        // An update passes its own index here so that an entry is not offered as the master of
        // itself; a new entry has no index yet and passes -1, which matches none.
        if (i == except) continue;
        ReferenceTarget* source = p->GetReferenceTarget(kExpSource, 0, i);
        ICVNDataExposure* exposure = GetDataExposureInterface(source);
        if (exposure && exposure->IsPassThrough()) candidates.push_back(source);
    }
    return candidates;
}

// Runs the dialog when there are candidates: true with the choice made (or
// none to offer), false for Cancel.
static bool ChooseMaster(IParamBlock2* p, int except, ReferenceTarget*& master) {
    // Cleared first, so master is null after Cancel too. The callers treat Cancel differently:
    // ExposeParameter goes on without a master, UpdateExposedParameter gives up the whole update.
    master = nullptr;
    const std::vector<ReferenceTarget*> candidates = MasterCandidates(p, except);
    if (candidates.empty()) return true;
    Interface* ip = GetCOREInterface();
    const int chosen = ChooseMasterSwitch(candidates, ip ? ip->GetMAXHWnd() : nullptr);
    if (chosen < 0 || chosen >= int(candidates.size())) return false;
    master = candidates[size_t(chosen)];
    return true;
}

// ---- edits ----

namespace {

// One entry's values, in the tables' types.
struct EntryValues {
    // The defaults describe an entry without source, master or range, which is what a layout entry
    // stores. Kind 0 means no entry. The two targets are borrowed pointers.
    int kind = 0, width = 0, offset = 0, height = 0;
    std::string label;
    ReferenceTarget* source = nullptr;
    int code = 0;
    ReferenceTarget* master = nullptr;
    int rangeType = 0;
    float rangeMin = 0.0f, rangeMax = 0.0f;
};

// Takes a copy, label text included, that stays valid while the tables are rewritten.
// MoveExposedParameter depends on this, since it overwrites the row it has just read.
EntryValues ReadEntry(IParamBlock2* p, int i) {
    EntryValues e;
    e.kind = p->GetInt(kExpKind, 0, i);
    e.width = p->GetInt(kExpWidth, 0, i);
    e.offset = p->GetInt(kExpOffset, 0, i);
    e.height = p->GetInt(kExpHeight, 0, i);
    e.label = p->GetStr(kExpLabel, 0, i);
    e.source = p->GetReferenceTarget(kExpSource, 0, i);
    e.code = p->GetInt(kExpCode, 0, i);
    e.master = p->GetReferenceTarget(kExpMaster, 0, i);
    e.rangeType = p->GetInt(kExpRangeType, 0, i);
    e.rangeMin = p->GetFloat(kExpRangeMin, 0, i);
    e.rangeMax = p->GetFloat(kExpRangeMax, 0, i);
    return e;
}

// Puts one table's element of the entry at (insert) or after the end of the table.
void PutElement(IParamBlock2* p, int table, const EntryValues& e, int at) {
    // A negative position means append. Append and Insert take the address of an array, so the
    // lambdas pass the address of their own parameter as an array of one.
    const bool append = at < 0;
    auto ints = [&](int v) { append ? p->Append(ParamID(table), 1, &v) : p->Insert(ParamID(table), at, 1, &v); };
    auto floats = [&](float v) { append ? p->Append(ParamID(table), 1, &v) : p->Insert(ParamID(table), at, 1, &v); };
    auto refs = [&](ReferenceTarget* v) {
        append ? p->Append(ParamID(table), 1, &v) : p->Insert(ParamID(table), at, 1, &v);
    };
    // The table number picks both the field and the element type, so one loop over
    // kExposureTableOrder can write a whole entry. A number outside the tables changes nothing.
    switch (table) {
        case kExpKind:
            return ints(e.kind);
        case kExpWidth:
            return ints(e.width);
        case kExpOffset:
            return ints(e.offset);
        case kExpHeight:
            return ints(e.height);
        case kExpLabel: {
            const char* text = e.label.c_str();
            append ? p->Append(kExpLabel, 1, &text) : p->Insert(kExpLabel, at, 1, &text);
            return;
        }
        case kExpSource:
            return refs(e.source);
        case kExpCode:
            return ints(e.code);
        case kExpMaster:
            return refs(e.master);
        case kExpRangeType:
            return ints(e.rangeType);
        case kExpRangeMin:
            return floats(e.rangeMin);
        case kExpRangeMax:
            return floats(e.rangeMax);
        default:
            return;
    }
}

// Sets one table's element at i from the entry.
void SetElement(IParamBlock2* p, int table, const EntryValues& e, int i) {
    switch (table) {
        case kExpKind:
            p->SetValue(kExpKind, 0, e.kind, i);
            return;
        case kExpWidth:
            p->SetValue(kExpWidth, 0, e.width, i);
            return;
        case kExpOffset:
            p->SetValue(kExpOffset, 0, e.offset, i);
            return;
        case kExpHeight:
            p->SetValue(kExpHeight, 0, e.height, i);
            return;
        case kExpLabel:
            p->SetValue(kExpLabel, 0, e.label.c_str(), i);
            return;
        case kExpSource:
            p->SetValue(kExpSource, 0, e.source, i);
            return;
        case kExpCode:
            p->SetValue(kExpCode, 0, e.code, i);
            return;
        case kExpMaster:
            p->SetValue(kExpMaster, 0, e.master, i);
            return;
        case kExpRangeType:
            p->SetValue(kExpRangeType, 0, e.rangeType, i);
            return;
        case kExpRangeMin:
            p->SetValue(kExpRangeMin, 0, e.rangeMin, i);
            return;
        case kExpRangeMax:
            p->SetValue(kExpRangeMax, 0, e.rangeMax, i);
            return;
        default:
            return;
    }
}

// Table 6 one element longer than the others while an edit changes tables
// in place: the notifications of the single changes then find the tables
// unequal and leave the refresh to the last one.
void HoldTablesUnequal(IParamBlock2* p) {
    // The extra element goes at the end, so the indexes of the real entries stay valid during the
    // edit. It has to be added after the hold opens, so that its addition and its removal are
    // undone together.
    int zero = 0;
    p->Append(kExpCode, 1, &zero);
}
// Removes the last element, so nothing else may be appended to this table between the two calls.
void ReleaseTablesUnequal(IParamBlock2* p) { p->Delete(kExpCode, p->Count(kExpCode) - 1, 1); }

// An exposed value shares one controller with its source. A controller holds
// a float, which holds every integer up to 2^24 and only some past it: a
// source holding an integer it would change (100000001 would read 100000000)
// takes none, and an entry without it would show a value that follows
// nothing. Such an entry is refused, with words, before anything changes.
bool RefusedForController(const SourceParam& s, int kind, const char* label) {
    // The order of the tests matters: a layout entry has neither block nor definition and leaves
    // at the first test. A source that already has a controller already keeps its value there, and
    // a float source loses nothing.
    if (!IsControllerKind(kind) || !s.block || s.block->GetController(s.id) || !IsIntParamType(s.def->type))
        return false;
    const int held = s.block->GetInt(s.id, 0);
    // The comparison is made in double, which holds every int exactly. 16777217 becomes 16777216
    // as a float and is refused, while 16777218 survives the conversion and passes.
    if (static_cast<double>(static_cast<float>(held)) == static_cast<double>(held)) return false;
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Parameter not exposed",
                          "%s cannot be exposed while it holds %d: the exposed value shares a controller with it, "
                          "which holds every integer only up to 16777216; the value stays as it was.",
                          label && *label ? label : "The parameter", held);
    return true;
}

}  // namespace

bool PFDataOperator::ExposeParameter(int treeIndex, const char* label, int width, int offset, int extraHeight,
                                     bool bySwitch, int insertAt, int rangeType, float rangeMin, float rangeMax,
                                     bool checkBox) {
    if (!m_control || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return false;
    if (treeIndex < 0 || (treeIndex >> 8) >= NumSubOperators()) return false;

    // 1. What the entry is and how tall.
    EntryValues e;
    e.width = width;
    e.offset = offset;
    e.label = label ? label : "";
    SourceParam s;
    if ((treeIndex & 0xff) == 0) {
        // The extra height is the whole height of a spacer; the other kinds add it to the base
        // height of their controls.
        if (IsSpacerLabel(label)) {
            e.kind = kExposeSpacer;
            e.height = extraHeight;
        } else {
            e.kind = width > kNarrowWidthLimit ? kExposeGroupBox : kExposeLabel;
            e.height = extraHeight + ExposureBaseHeight(e.kind, width);
        }
    } else {
        s = TreeSource(*this, treeIndex);
        if (!s.Complete()) return false;
        e.kind = ExposureKindOf(ShapeOf(*s.def, s.exposure, checkBox));
        if (e.kind == 0) return false;
        e.height = extraHeight + ExposureBaseHeight(e.kind, width);
        e.source = s.source;
        e.code = s.code;
        // Range type 1 means the definition's own limits, which replace the ones passed in. If the
        // definition has none, the passed ones stay.
        if (e.kind >= kExposeInt && e.kind <= kExposeAngle && rangeType == 1)
            DefinitionRange(*s.def, rangeMin, rangeMax);
    }
    // 2. The slots and the rollout's control pools must have room for it.
    const ExposureCounts counts = CountExposure(ExposureShapes());
    if (!FitsExposure(counts, e.kind, width)) return false;
    if (RefusedForController(s, e.kind, label)) return false;
    const int counted = CountedHeight(e.kind, e.height);
    if (GetExposureRolloutHeight() + counted > kExposureHeightLimit) return false;
    // The slot has to be chosen before the new row goes into the tables, because the choice counts
    // the rows. The next free slot is right for an appended entry; for an inserted one
    // RelinkExposedControllers later deals the slots out anew.
    const int slot = e.kind >= kExposeInt ? GetFreeSlotID(e.kind) : -1;
    if (e.kind >= kExposeInt && (!s.block || slot < 0)) return false;
    // Only a parameter entry is switched: layout entries ask for no master.
    if (bySwitch && e.kind >= kExposeInt && !ChooseMaster(m_parameters, -1, e.master)) e.master = nullptr;
    // Kinds other than the spinners keep the zero range of EntryValues, whatever the caller
    // passed. UpdateExposedParameter follows the same rule, so an unchanged entry compares as
    // equal there.
    if (e.kind >= kExposeInt && e.kind <= kExposeAngle) {
        e.rangeType = rangeType;
        e.rangeMin = rangeMin;
        e.rangeMax = rangeMax;
    }

    const int count = m_parameters->Count(kExpKind);
    // With three entries, positions 0 to 2 insert before that entry; 3, -1 and anything else
    // outside append.
    const int at = insertAt >= 0 && insertAt < count ? insertAt : -1;
    const bool first = m_control->GetInt(kCtl_HasExposureHeader) == 0;

    theHold.Begin();
    // The suspend and clear records go in before the first table change and their partners after
    // the last one. The table records thus lie between them in whichever direction the step is
    // replayed.
    theHold.Put(new SuspendCloseExposeRemoveRest(this, true));
    theHold.Put(new ClearRollupInPViewRest());
    if (first) {
        // The first entry comes with a spacer above it, lower before a frame.
        EntryValues spacer;
        spacer.kind = kExposeSpacer;
        spacer.width = width;
        spacer.offset = offset;
        const bool frame = e.kind == kExposeGroupBox || e.kind == kExposeNodeList ||
                           ((e.kind == kExposeList || e.kind == kExposeNode) && width > kNarrowWidthLimit);
        spacer.height = frame ? kLeadingSpacerHeightBeforeFrame : kLeadingSpacerHeight;
        spacer.label = GetString(IDS_SPACER_LABEL) ? GetString(IDS_SPACER_LABEL) : kSpacerLabel;
        for (int table : kExposureTableOrder) PutElement(m_parameters, table, spacer, -1);
    }
    // A first entry is appended whatever position was asked for, because the spacer just added has
    // to stand above it.
    const int where = first ? -1 : at;
    // The kind goes in ahead of the other tables, which leaves the counts unequal while the
    // controllers are attached. The notifications this causes then find nothing to refresh, until
    // the loop below fills the last table.
    PutElement(m_parameters, kExpKind, e, where);
    if (IsControllerKind(e.kind)) {
        // The slot and the source share one controller, made for the source
        // (keeping its value) when it has none.
        Control* shared = s.block->GetController(s.id);
        if (!shared) {
            // An integer a controller cannot hold refuses the controller (with words).
            Control* made = NewDefaultFloatController();
            // A controller the source does not take has no owner and is let go here. Reading the
            // controller back, instead of using the one just made, shows whether it was accepted;
            // if not, the slot is not linked.
            if (!s.block->SetController(s.id, 0, made, TRUE)) made->MaybeAutoDelete();
            shared = s.block->GetController(s.id);
        }
        // The slot takes the value of the shared controller instead of imposing its own, hence
        // FALSE here and TRUE for the source above.
        if (shared) m_parameters->SetController(ParamID(slot), 0, shared, FALSE);
    }
    for (int table : kExposureTableOrder)
        if (table != kExpKind) PutElement(m_parameters, table, e, where);
    if (where >= 0) {
        // The selection stays on the same entry: inserting at 2 moves a selected 2 to 3 and leaves
        // a selected 1 alone. With nothing selected, -1 is below any position and does not change.
        if (m_selectedEntry >= where) ++m_selectedEntry;
        // The new entry took the place of others of its kind: every slot moves along.
        RelinkExposedControllers();
    }
    RecalcExposureLayout();
    // A copy slot has no controller through which it could follow its source, so it has to be
    // filled once now. This has to happen while the hold is open, since PullExposedValues does
    // nothing otherwise.
    if (e.kind >= kExposeNode) PullExposedValues(false);
    if (first) m_control->SetValue(kCtl_HasExposureHeader, 0, 1);
    SyncHasExposableParameters();
    theHold.Put(new UpdateRollupInPViewRest());
    theHold.Put(new SuspendCloseExposeRemoveRest(this, false));
    theHold.Accept(GetString(IDS_EXPOSE_DATA_PARAMETER));
    return true;
}

bool PFDataOperator::UpdateExposedParameter(int index, const char* label, int width, int offset, int extraHeight,
                                            bool bySwitch, int rangeType, float rangeMin, float rangeMax) {
    if (!m_control || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return false;
    if (index < 0 || index >= m_parameters->Count(kExpKind)) return false;
    const EntryValues old = ReadEntry(m_parameters, index);
    if (old.kind == 0) return false;
    // The selection moves to the entry even when the update then finds nothing to change or is
    // refused.
    m_selectedEntry = index;

    EntryValues e = old;
    e.label = label ? label : "";
    e.width = width;
    e.offset = offset;
    e.height = old.kind == kExposeSpacer ? extraHeight : extraHeight + ExposureBaseHeight(old.kind, width);
    // Only the spinners have a range; the other kinds store none, as an exposure stores it.
    const bool spinner = old.kind >= kExposeInt && old.kind <= kExposeAngle;
    e.rangeType = spinner ? rangeType : 0;
    e.rangeMin = spinner ? rangeMin : 0.0f;
    e.rangeMax = spinner ? rangeMax : 0.0f;
    if (spinner && rangeType == 1) {
        SourceParam s = EntrySource(m_parameters, index);
        if (s.def) DefinitionRange(*s.def, e.rangeMin, e.rangeMax);
    }
    const bool labelChanged = old.kind != kExposeSpacer && e.label != old.label;
    // Only turning the switch on or off counts as a change. An entry that is switched and stays
    // switched keeps its present master, and no dialog appears.
    const bool switchChanged = old.kind >= kExposeInt && bySwitch != (old.master != nullptr);
    const bool rangeChanged =
        e.rangeType != old.rangeType || !SameFloat(e.rangeMin, old.rangeMin) || !SameFloat(e.rangeMax, old.rangeMax);
    const bool widthChanged = e.width != old.width, offsetChanged = e.offset != old.offset,
               heightChanged = e.height != old.height;
    // Returns success before a hold is opened, so pressing update without a change leaves no empty
    // step in the undo list.
    if (!labelChanged && !switchChanged && !rangeChanged && !widthChanged && !offsetChanged && !heightChanged)
        return true;
    // A list, node or name entry changing between a label row and a frame needs room in the other pool.
    if (widthChanged && !CanChangeEntryWidth(index, width)) return false;
    // Only the difference matters, since the present rollout height already contains this entry.
    // Going from a counted 40 to a counted 60 needs room for 20 more.
    const int delta = CountedHeight(old.kind, e.height) - CountedHeight(old.kind, old.height);
    if (GetExposureRolloutHeight() + delta > kExposureHeightLimit) return false;
    // The dialog comes after the other refusals, so the user is not asked for a choice that would
    // then be thrown away, and before the hold, so Cancel has nothing to take back.
    if (switchChanged) {
        if (bySwitch) {
            if (!ChooseMaster(m_parameters, index, e.master)) return false;
        } else {
            e.master = nullptr;
        }
    }

    theHold.Begin();
    theHold.Put(new SuspendCloseExposeRemoveRest(this, true));
    theHold.Put(new ClearRollupInPViewRest());
    HoldTablesUnequal(m_parameters);
    // Only the fields that differ are written, which keeps records without effect out of the undo
    // step.
    if (labelChanged) SetElement(m_parameters, kExpLabel, e, index);
    if (widthChanged) SetElement(m_parameters, kExpWidth, e, index);
    if (offsetChanged) SetElement(m_parameters, kExpOffset, e, index);
    if (heightChanged) SetElement(m_parameters, kExpHeight, e, index);
    if (switchChanged) SetElement(m_parameters, kExpMaster, e, index);
    if (e.rangeType != old.rangeType) SetElement(m_parameters, kExpRangeType, e, index);
    if (!SameFloat(e.rangeMin, old.rangeMin)) SetElement(m_parameters, kExpRangeMin, e, index);
    if (!SameFloat(e.rangeMax, old.rangeMax)) SetElement(m_parameters, kExpRangeMax, e, index);
    ReleaseTablesUnequal(m_parameters);
    RecalcExposureLayout();
    theHold.Put(new UpdateRollupInPViewRest());
    theHold.Put(new SuspendCloseExposeRemoveRest(this, false));
    theHold.Accept(GetString(IDS_UPDATE_DATA_PARAMETER));
    return true;
}

bool PFDataOperator::RemoveExposedParameter(int index) {
    if (!m_control || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return false;
    const int count = m_parameters->Count(kExpKind);
    if (index < 0 || index >= count) return false;
    theHold.Begin();
    theHold.Put(new SuspendCloseExposeRemoveRest(this, true));
    theHold.Put(new ClearRollupInPViewRest());
    m_selectedEntry = -1;
    // Deleting the row table by table keeps the counts unequal until the last deletion, so no
    // extra element is needed here.
    for (int table : kExposureTableOrder) m_parameters->Delete(ParamID(table), index, 1);
    // Later entries of the same kind move up one slot. With three integer entries, removing the
    // second makes the third own slot two, which still holds the controller of the removed one.
    // This call also recalculates the layout.
    RelinkExposedControllers();
    // The count was taken before the deletion, so 1 means the tables are now empty. The leading
    // spacer is an entry like the others, so the flag stays set while it remains.
    if (count == 1) m_control->SetValue(kCtl_HasExposureHeader, 0, 0);
    // Has to follow the relinking, when the remaining entries occupy the first slots of their kind
    // and just the tail is left over.
    ResetUnusedExposureSlots();
    theHold.Put(new UpdateRollupInPViewRest());
    theHold.Put(new SuspendCloseExposeRemoveRest(this, false));
    theHold.Accept(GetString(IDS_REMOVE_EXPOSED_PARAMETER));
    return true;
}

bool PFDataOperator::RemoveAllExposedParameters() {
    // Equal table lengths are not required here, because emptying every table gives a consistent
    // block from any state.
    if (!m_control || !m_parameters || m_parameters->Count(kExpKind) == 0) return false;
    theHold.Begin();
    theHold.Put(new SuspendCloseExposeRemoveRest(this, true));
    theHold.Put(new ClearRollupInPViewRest());
    m_selectedEntry = -1;
    for (int table : kExposureTableOrder) m_parameters->ZeroCount(ParamID(table));
    m_control->SetValue(kCtl_HasExposureHeader, 0, 0);
    // With no entries left there is no layout to calculate, so the word is simply set to zero.
    m_parameters->SetValue(kExpLayoutWord, 0, 0);
    ResetUnusedExposureSlots();
    theHold.Put(new UpdateRollupInPViewRest());
    theHold.Put(new SuspendCloseExposeRemoveRest(this, false));
    theHold.Accept(GetString(IDS_REMOVE_ALL_PARAMETERS));
    return true;
}

bool PFDataOperator::MoveExposedParameter(int index, bool up) {
    if (!m_control || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return false;
    const int count = m_parameters->Count(kExpKind);
    if (index < 0 || index >= count || (up && index == 0) || (!up && index >= count - 1)) return false;
    // A move is an exchange with the neighbour, so the other rows keep their indexes and the
    // selection follows the entry to its new place.
    const int other = up ? index - 1 : index + 1;
    const EntryValues a = ReadEntry(m_parameters, index), b = ReadEntry(m_parameters, other);
    theHold.Begin();
    theHold.Put(new SuspendCloseExposeRemoveRest(this, true));
    theHold.Put(new ClearRollupInPViewRest());
    m_selectedEntry = other;
    // Setting elements does not alter any count, so without the extra element each single write of
    // the exchange would pass for a finished edit and refresh the windows.
    HoldTablesUnequal(m_parameters);
    for (int table : kExposureTableOrder) {
        SetElement(m_parameters, table, b, index);
        SetElement(m_parameters, table, a, other);
    }
    ReleaseTablesUnequal(m_parameters);
    // Two neighbours of the same kind have exchanged their slots, so the controllers have to
    // follow. For different kinds the links already fit, and the call serves to bring the layout
    // up to date.
    RelinkExposedControllers();
    theHold.Put(new UpdateRollupInPViewRest());
    theHold.Put(new SuspendCloseExposeRemoveRest(this, false));
    theHold.Accept(GetString(IDS_MOVE_EXPOSED_PARAMETER));
    return true;
}

// ---- slots ----

void PFDataOperator::RelinkExposedControllers() {
    if (!m_parameters || !IsExposureBlockConsistent(m_parameters)) return;
    // Setting a controller can send notifications that lead back to PullExposedValues, which the
    // flag turns away. It has to be cleared before the pull at the end, or that pull would do
    // nothing either.
    m_exposurePulling = true;
    const std::vector<ExposureEntryShape> shapes = ExposureShapes();
    const std::vector<ExposureEntryRead> read = ReadExposureEntries(shapes);
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (!read[i].readable || !IsControllerKind(shapes[i].kind)) continue;
        SourceParam s = EntrySource(m_parameters, int(i));
        Control* shared = s.def ? s.block->GetController(s.id) : nullptr;
        // A slot that already has the right controller is skipped, which saves a record and a
        // notification. If the source or its controller is missing, the slot is left as it is.
        if (shared && m_parameters->GetController(ParamID(read[i].slot)) != shared)
            m_parameters->SetController(ParamID(read[i].slot), 0, shared, FALSE);
    }
    if (m_control) RecalcExposureLayout();
    m_exposurePulling = false;
    PullExposedValues(false);
}

void PFDataOperator::ResetUnusedExposureSlots() {
    if (!m_parameters || !IsExposureBlockConsistent(m_parameters)) return;
    const std::vector<ExposureEntryShape> shapes = ExposureShapes();
    const std::vector<ExposureEntryRead> read = ReadExposureEntries(shapes);
    // Counts the slots in use per kind. As entries fill the slots from the first one on,
    // everything behind that count is unused.
    int owned[kExposeLastKind + 1] = {};
    for (size_t i = 0; i < shapes.size(); ++i)
        if (read[i].readable) ++owned[shapes[i].kind];
    for (int kind = kExposeInt; kind <= kExposeStringList; ++kind) {
        const ExposureSlots slots = SlotsOfKind(kind);
        // For a kind with slots 10 to 14 and two readable entries the loop clears 12, 13 and 14.
        // Left alone, such a slot would go on holding the controller or the nodes of an entry that
        // is gone.
        for (int slot = slots.first + owned[kind]; slot < slots.first + slots.count; ++slot) {
            const ParamID id = ParamID(slot);
            if (IsControllerKind(kind)) {
                if (m_parameters->GetController(id)) m_parameters->RemoveController(id);
            } else if (kind == kExposeNode) {
                if (m_parameters->GetReferenceTarget(id)) m_parameters->SetValue(id, 0, nullptr);
            } else if (kind == kExposeNodeList || kind == kExposeStringList) {
                if (m_parameters->Count(id) > 0) m_parameters->ZeroCount(id);
            }
        }
    }
}

bool PFDataOperator::PullExposedValues(bool push) {
    // Returns true when nothing could be compared, so a true result does not prove that the slots
    // match. The hold is required because the writes below have to belong to an undo step, and the
    // flag stops the notifications of those writes from starting a second pass.
    if (m_exposurePulling || !theHold.Holding() || !m_parameters || !IsExposureBlockConsistent(m_parameters))
        return true;
    m_exposurePulling = true;
    // Tells whether the copies agreed before this pass; a difference gives false even though the
    // pass has just removed it.
    bool same = true;
    const std::vector<ExposureEntryShape> shapes = ExposureShapes();
    const std::vector<ExposureEntryRead> read = ReadExposureEntries(shapes);
    const TimeValue now = GetCOREInterface() ? GetCOREInterface()->GetTime() : 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const int kind = shapes[i].kind;
        if (!read[i].readable || !IsCopyKind(kind)) continue;
        SourceParam s = EntrySource(m_parameters, int(i));
        if (!s.exposure || !s.def) continue;  // an entry whose code names no parameter is left alone
        const ParamID slot = ParamID(read[i].slot);
        // The slot's validator judges by the slot's own source.
        if (kind == kExposeNode || kind == kExposeNodeList) TheExposureNodeValidator().Record(this, slot);
        Tab<INode*> nodes;
        s.exposure->GetNodeList(nodes, now);
        switch (kind) {
            case kExposeNode: {
                // A single node slot stands for the first node of the source's list. With push the
                // slot wins and replaces that whole list with its one node, or with an empty list
                // when the slot is empty.
                INode* first = nodes.Count() > 0 ? nodes[0] : nullptr;
                INode* held = m_parameters->GetINode(slot);
                if (first == held) break;
                same = false;
                if (push) {
                    Tab<INode*> one;
                    if (held) one.Append(1, &held);
                    s.exposure->SetNodeList(one);
                } else {
                    m_parameters->SetValue(slot, 0, static_cast<ReferenceTarget*>(first));
                }
                break;
            }
            case kExposeNodeList: {
                // Order counts: the same nodes in another sequence are a difference and are copied
                // again.
                bool equal = m_parameters->Count(slot) == nodes.Count();
                for (int k = 0; equal && k < nodes.Count(); ++k) equal = m_parameters->GetINode(slot, 0, k) == nodes[k];
                if (equal) break;
                same = false;
                if (push) {
                    Tab<INode*> held;
                    for (int k = 0; k < m_parameters->Count(slot); ++k) {
                        INode* node = m_parameters->GetINode(slot, 0, k);
                        held.Append(1, &node);
                    }
                    s.exposure->SetNodeList(held);
                } else {
                    // The slot is emptied first, since Append only adds. The count test matters
                    // because an empty list has no element whose address could be passed.
                    m_parameters->ZeroCount(slot);
                    if (nodes.Count() > 0) m_parameters->Append(slot, nodes.Count(), nodes.Addr(0));
                }
                break;
            }
            case kExposeString: {
                // A name is derived from the node, so it is written from the source even when push
                // is set. No node, or a null first node, reads as "None", whereas the list of
                // names below shows a null node as deleted.
                const std::string text =
                    nodes.Count() > 0 && nodes[0] ? ExposedNodeName(nodes[0]) : std::string(GetStringOrEmpty(IDS_NONE));
                if (text == m_parameters->GetStr(slot)) break;
                same = false;
                m_parameters->SetValue(slot, 0, text.c_str());
                break;
            }
            case kExposeStringList: {
                std::vector<std::string> texts;
                for (int k = 0; k < nodes.Count(); ++k) texts.push_back(ExposedNodeName(nodes[k]));
                bool equal = m_parameters->Count(slot) == int(texts.size());
                for (int k = 0; equal && k < int(texts.size()); ++k)
                    equal = texts[size_t(k)] == m_parameters->GetStr(slot, 0, k);
                if (equal) break;
                same = false;
                m_parameters->ZeroCount(slot);
                for (const std::string& text : texts) {
                    // The pointer refers to the string in texts, which outlives the call.
                    const char* t = text.c_str();
                    m_parameters->Append(slot, 1, &t);
                }
                break;
            }
            default:
                break;
        }
    }
    m_exposurePulling = false;
    return same;
}

bool PFDataOperator::ChangeParamWithUndo(int slot) {
    // The owner is looked up before the hold opens, so a slot without one returns without leaving
    // a hold behind.
    ICVNDataExposure* owner = FindSlotExposure(slot);
    if (!owner) return false;
    theHold.Begin();
    // Picking changes the source and not the slot, so the pull afterwards brings the slot into
    // line inside the same undo step. If nothing was picked, Cancel drops the step.
    if (owner->PickNodesByName()) {
        PullExposedValues(false);
        theHold.Accept(GetString(IDS_PARAMETER_CHANGE_TEXT));
        return true;
    }
    theHold.Cancel();
    return false;
}

bool PFDataOperator::RemoveParamItemWithUndo(int slot, int index) {
    ICVNDataExposure* owner = FindSlotExposure(slot);
    if (!owner) return false;
    theHold.Begin();
    // The index is handed to the owner unchecked by this method; a false result cancels the hold
    // and the slot stays as it was.
    if (owner->RemoveListedSystem(index)) {
        PullExposedValues(false);
        theHold.Accept(GetString(IDS_PARAMETER_CHANGE_TEXT));
        return true;
    }
    theHold.Cancel();
    return false;
}

// ---- change routing and loads ----

void PFDataOperator::RefreshExposedControls() {
    if (!m_parameters || !IsExposureBlockConsistent(m_parameters)) return;
    Refresh(kExposureCommandRefresh);
    // Without a parameter map there is no rollout to refresh, so only the operator's windows are
    // told.
    if (IParamMap2* parametersMap = m_parameters->GetMap()) RefreshUI(kExposureCommandRefresh, parametersMap);
}

void PFDataOperator::ExposureTablesChanged() {
    // This test makes the notifications in the middle of an edit silent: while the counts differ,
    // nothing below runs.
    if (!m_parameters || !IsExposureBlockConsistent(m_parameters)) return;
    // The tree marks the exposed parameters by their labels.
    RefillExposeWindow(true);
    // The copies are brought up to date before the controls are told. Rebuild then goes ahead of
    // refresh, so that the values are written into the newly arranged controls.
    PullExposedValues(false);
    IParamMap2* parametersMap = m_parameters->GetMap();
    Refresh(kExposureCommandRebuild);
    Refresh(kExposureCommandRefresh);
    RefreshUI(kExposureCommandRebuild, parametersMap);
    RefreshUI(kExposureCommandRefresh, parametersMap);
}

void PFDataOperator::RepairExposureTables() {
    if (!m_parameters || IsExposureBlockConsistent(m_parameters)) return;
    // A row exists only where every table has an element, so the shortest table sets the number of
    // entries kept. Counts of 5, 5 and 4 leave four entries; an empty table leaves none.
    int smallest = m_parameters->Count(0);
    for (int table = 1; table < kExposureTableCount; ++table)
        smallest = std::min(smallest, m_parameters->Count(ParamID(table)));
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Data Operator",
                          "The exposed-parameter tables of \"%s\" had unequal lengths; each was cut to %d entries.",
                          GetDisplayName().c_str(), smallest);
    // The repair is kept out of the undo list, because undoing it would bring the unequal tables
    // back.
    HoldSuspendGuard quiet;
    for (int table : kExposureTableOrder)
        if (m_parameters->Count(ParamID(table)) > smallest)
            m_parameters->Delete(ParamID(table), smallest, m_parameters->Count(ParamID(table)) - smallest);
}

// ---- the node validator of the exposed node slots ----

RefObjectValidatorClass& TheExposureNodeValidator() {
    // One validator serves all node slots and remembers a single operator and slot at a time.
    // Record therefore has to be called for a slot right before that slot is set.
    static RefObjectValidatorClass validator;
    return validator;
}

void RefObjectValidatorClass::Record(PFDataOperator* op, int slot) {
    m_op = op;
    // The operator pointer alone cannot show that the operator has been deleted, so its life token
    // is kept beside it and asked before the pointer is used.
    m_life = op ? op->GetLifeToken() : ObjectLifeToken();
    m_slot = slot;
}

BOOL RefObjectValidatorClass::Validate(PB2Value& v) {
    // Null is accepted before anything else is looked at, so a slot can be cleared even when its
    // operator or its entry no longer exists.
    if (!v.r) return TRUE;
    if (!m_op || !m_life.Alive()) return FALSE;
    ICVNDataExposure* owner = m_op->FindSlotExposure(m_slot);
    auto* node = dynamic_cast<INode*>(v.r);
    // The source of the entry has the last word on a node. A target that is not a node, or a slot
    // that no readable entry owns, is turned down.
    return owner && node && owner->IsAcceptableNode(node) ? TRUE : FALSE;
}

}  // namespace RADudeda
