// The "Data Preset" depot entries (see the header).
//
// The host resumes its particle notifications after it has placed the object
// a depot creation answered; the follow-up command waits for that resume and
// then for the host's next idle moment, on the host's own thread, instead of
// a thread of its own that would sleep and call into the host.
#include "dataoperator/presets/PFPresetDummyDesc.h"

#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "dataoperator/presets/SelectPresetDialog.h"
#include "host/base/IdleQueue.h"
#include "host/base/Resources.h"
#include "host/particles/PFNotifications.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"

#include <iterator>

namespace RADudeda {

namespace {

// The first three ids serve both operator kinds, the last three the test entry.
enum PresetDepotString : int {
    IDS_DATA_PRESET = 189,
    IDS_DATA_PRESET_DESCRIPTION = 190,
    IDS_DATA_PRESET_DEPOT = 191,
    IDS_DATA_PRESET_TEST = 192,
    IDS_DATA_PRESET_TEST_DESCRIPTION = 193,
    IDS_DATA_PRESET_TEST_DEPOT = 194,
};

const ResourceEntry kStrings[] = {
    StringResource(IDS_DATA_PRESET, "Data Preset"),
    StringResource(IDS_DATA_PRESET_DESCRIPTION, "Data Preset loads predefined Data Operators."),
    StringResource(IDS_DATA_PRESET_DEPOT, "Data Preset*"),
    StringResource(IDS_DATA_PRESET_TEST, "Data Preset Test"),
    StringResource(IDS_DATA_PRESET_TEST_DESCRIPTION, "Data Presetloads predefined Data Tests."),
    StringResource(IDS_DATA_PRESET_TEST_DEPOT, "Data Preset*"),
};
const ModuleResources kDepotStrings(kStrings, std::size(kStrings));

// Returns at once, so Create can still hand its object to the host before the command runs. The
// lambdas capture nothing and therefore depend on no descriptor or operator being alive later.
void PostDepotCancelCommand() {
    RunWhenParticleFlowNotificationResumes(
        [] { PostIdleTask([] { GetCOREInterface()->ExecuteMAXCommand(kDepotCancelHostCommand); }); });
}

}  // namespace

PFPresetDummyDesc::PFPresetDummyDesc(Kind kind) : kind(kind) {}

// The descriptor owns both bitmaps. They stay null if the icon was never asked for, and handles
// given out by Execute are not the caller's to delete.
PFPresetDummyDesc::~PFPresetDummyDesc() {
    if (depotBitmap) DeleteObject(depotBitmap);
    if (depotMask) DeleteObject(depotMask);
}

// Exactly one of the three kind filters is true for each entry; the restriction to data presets
// applies to them all.
PresetFilters PFPresetDummyDesc::Filters() const {
    PresetFilters filters;
    filters.dataPresetsOnly = true;
    filters.operatorKindsOnly = kind == Kind::Operator;
    filters.iconKindsOnly = kind == Kind::OperatorIcon;
    filters.testKindsOnly = kind == Kind::Test;
    return filters;
}

// Ends in one of three ways: an empty operator in quiet mode, the chosen preset's operator, or an
// empty operator with the cancel command queued. The pointer is cast to Animatable before it
// becomes void*, because the conversion to void* loses the type and the receiver needs the address
// of that base.
void* PFPresetDummyDesc::Create(BOOL) {
    // Without a user to ask (quiet mode) the entry makes the empty preset
    // operator and leaves the depot alone.
    if (GetCOREInterface()->GetQuietMode())
        return static_cast<Animatable*>(new PFDataOperator(kind == Kind::OperatorIcon, kind == Kind::Test, true));
    // The chosen descriptor may itself answer an empty operator when its file cannot be loaded;
    // that still counts as a choice, and no cancel command is posted.
    if (PFPresetCustomDesc* chosen = ChoosePreset(GetCOREInterface()->GetMAXHWnd(), Filters()))
        return chosen->Create(FALSE);
    PostDepotCancelCommand();
    return static_cast<Animatable*>(new PFDataOperator(kind == Kind::OperatorIcon, kind == Kind::Test, true));
}

// The text is copied into a member so that the returned pointer outlives this call. Each call
// fills the member again, so a pointer from an earlier call should not be kept.
const TCHAR* PFPresetDummyDesc::ClassName() {
    className = GetStringOrEmpty(kind == Kind::Test ? IDS_DATA_PRESET_TEST : IDS_DATA_PRESET);
    return className.c_str();
}

const TCHAR* PFPresetDummyDesc::InternalName() {
    switch (kind) {
        case Kind::Operator:
            return "PresetDummyOperator";
        case Kind::OperatorIcon:
            return "PresetDummyOperIcon";
        default:
            return "PresetDummyTest";
    }
}

// The id is the base word plus the enumerator's value: Operator gives 0x73626c09, OperatorIcon
// 0x73626c0a and Test 0x73626c0b. Reordering Kind or inserting an enumerator before the last would
// change the class ids.
Class_ID PFPresetDummyDesc::ClassID() {
    return Class_ID(0x73626c09 + static_cast<ULONG>(kind), kDataOperatorClassWord);
}

Class_ID PFPresetDummyDesc::SubClassID() {
    const ULONG word = kind == Kind::Operator       ? kTypeOperator
                       : kind == Kind::OperatorIcon ? kTypeOperatorIcon
                                                    : kTypeTest;
    return Class_ID(word, kOperatorSubClassWord);
}

// Refilled on each call like the class name. This is a separate member from depotCategory, which
// Execute hands out and which holds another text for the operator kind.
const TCHAR* PFPresetDummyDesc::Category() {
    category = GetStringOrEmpty(IDS_CATEGORY);
    return category.c_str();
}

HINSTANCE PFPresetDummyDesc::HInstance() { return ModuleHandle(); }

// Answers 1 when the outputs were written and 0 when the command is unknown, an output pointer is
// null, or a text is asked of the OperatorIcon entry. That entry still answers the shown and icon
// queries, the first with false.
INT_PTR PFPresetDummyDesc::Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2, ULONG_PTR) {
    const bool offered = kind != Kind::OperatorIcon;
    switch (cmd) {
        case kDepotDescription: {
            auto* out = reinterpret_cast<const TCHAR**>(arg1);
            if (!offered || !out) return 0;
            // Built on the first request and then left unchanged, so the pointer handed out stays
            // valid as long as the descriptor lives.
            if (description.empty()) {
                // Three separate loads: each text has its own ring buffer.
                description = GetStringOrEmpty(kind == Kind::Test ? IDS_DATA_PRESET_TEST_DESCRIPTION
                                                                  : IDS_DATA_PRESET_DESCRIPTION);
                description += " ";
                description += GetStringOrEmpty(IDS_PRODUCT_LINE_1);
                description += " ";
                description += GetStringOrEmpty(IDS_PRODUCT_LINE_2);
            }
            *out = description.c_str();
            return 1;
        }
        case kDepotName: {
            auto* out = reinterpret_cast<const TCHAR**>(arg1);
            if (!offered || !out) return 0;
            if (depotName.empty())
                depotName = GetStringOrEmpty(kind == Kind::Test ? IDS_DATA_PRESET_TEST_DEPOT : IDS_DATA_PRESET_DEPOT);
            *out = depotName.c_str();
            return 1;
        }
        case kDepotCategory: {
            auto* out = reinterpret_cast<const TCHAR**>(arg1);
            if (!offered || !out) return 0;
            // The test entry is listed under the module's category text, the operator entry under
            // the operator text.
            if (depotCategory.empty())
                depotCategory = GetStringOrEmpty(kind == Kind::Test ? IDS_CATEGORY : IDS_OPERATOR);
            *out = depotCategory.c_str();
            return 1;
        }
        case kDepotShown: {
            // For this command the argument is the address of a bool, not of a text pointer as in
            // the cases above.
            auto* out = reinterpret_cast<bool*>(arg1);
            if (!out) return 0;
            *out = offered;
            return 1;
        }
        case kDepotIcon: {
            auto* image = reinterpret_cast<HBITMAP*>(arg1);
            auto* mask = reinterpret_cast<HBITMAP*>(arg2);
            // Both outputs are checked before anything is loaded or written, so a refused call
            // leaves them untouched.
            if (!image || !mask) return 0;
            const bool test = kind == Kind::Test;
            // Loaded on the first request and kept for the destructor to free. If a load fails the
            // member stays null, null is handed out, and the next request tries again.
            // OperatorIcon shares the operator pictures.
            if (!depotBitmap) depotBitmap = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(test ? 410 : 402));
            if (!depotMask) depotMask = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(test ? 400 : 110));
            *image = depotBitmap;
            *mask = depotMask;
            return 1;
        }
        default:
            return 0;
    }
}

namespace {
// These are constructed during static initialization. The constructor only stores the kind, and
// texts and bitmaps are fetched on request, so nothing here depends on the order in which other
// globals are set up.
PFPresetDummyDesc g_dummyOperatorDesc(PFPresetDummyDesc::Kind::Operator);
PFPresetDummyDesc g_dummyOperIconDesc(PFPresetDummyDesc::Kind::OperatorIcon);
PFPresetDummyDesc g_dummyTestDesc(PFPresetDummyDesc::Kind::Test);
}  // namespace

// The getters lend pointers to the static descriptors above; callers must not delete them.
ClassDesc2* GetPFPresetDummyOperatorDesc() { return &g_dummyOperatorDesc; }
ClassDesc2* GetPFPresetDummyOperIconDesc() { return &g_dummyOperIconDesc; }
ClassDesc2* GetPFPresetDummyTestDesc() { return &g_dummyTestDesc; }

}  // namespace RADudeda
