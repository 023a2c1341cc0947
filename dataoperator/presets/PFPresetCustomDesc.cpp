// The class descriptor of one saved preset and the loading of a preset's
// operator (see the header).
#include "dataoperator/presets/PFPresetCustomDesc.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "core/CVNFileReports.h"
#include "core/CVNFiles.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataExposure.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/OperatorStep.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "host/base/Log.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

namespace {

constexpr int kOperatorDepotBitmap = 402;
constexpr int kOperatorMask = 110;
constexpr int kSecondFlagMask = 155;
constexpr int kTestMask = 400;

int MaskFor(bool secondFlag, Class_ID type) {
    if (secondFlag) return kSecondFlagMask;
    if (IsTestType(type)) return kTestMask;
    if (IsOperatorType(type)) return kOperatorMask;
    return 0;
}

ICVNDataExposure* ExposureOf(ReferenceTarget* item) {
    return item ? static_cast<ICVNDataExposure*>(item->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
}

// A preset file's warning is told once: every operator made from the same
// file (a scene may hold several) would repeat it word for word.
void WarnPresetNotLoaded(const std::string& path, const std::string& reason) {
    static std::set<std::string> told;
    if (!told.insert(path + '\n' + reason).second) return;
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Preset not loaded", "%s: %s", path.c_str(), reason.c_str());
}

}  // namespace

PFPresetCustomDesc::PFPresetCustomDesc(Class_ID presetClass, Class_ID type, std::string name, std::string depotName,
                                       std::string category, std::string description, std::string path, bool secondFlag,
                                       HBITMAP depotBitmap, bool showInDepot)
    : presetClass(presetClass),
      type(type),
      name(std::move(name)),
      depotName(std::move(depotName)),
      category(std::move(category)),
      description(std::move(description)),
      path(std::move(path)),
      secondFlag(secondFlag),
      showInDepot(showInDepot),
      depotBitmap(depotBitmap) {
    if (int mask = MaskFor(secondFlag, type)) depotMask = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(mask));
}

PFPresetCustomDesc::~PFPresetCustomDesc() {
    if (depotBitmap) DeleteObject(depotBitmap);
    if (depotMask) DeleteObject(depotMask);
}

int PFPresetCustomDesc::IsPublic() { return IsIconType(type) ? 1 : 0; }

const TCHAR* PFPresetCustomDesc::Category() {
    if (category.empty() && IsIconType(type)) {
        shownCategory = GetStringOrEmpty(IDS_CATEGORY);
        return shownCategory.c_str();
    }
    return category.c_str();
}

HINSTANCE PFPresetCustomDesc::HInstance() { return ModuleHandle(); }

void* PFPresetCustomDesc::Create(BOOL) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        if (PFDataOperator* op = LoadPresetOperator(path)) {
            // A body of the other kind than the class names (a test under an
            // operator's class or the reverse) would put the wrong action
            // into the event: it counts as an unreadable file.
            const bool classTest = op->VariantTest();
            const bool blockTest = op->ControlBlock() && op->ControlBlock()->GetInt(kCtl_IsTest) != 0;
            if (classTest == IsTestType(type) && blockTest == classTest) return static_cast<Animatable*>(op);
            WarnPresetNotLoaded(path, IsTestType(type) ? "its class is a test, the file holds no Data Test"
                                                       : "its class is an operator, the file holds no Data Operator");
            op->DeleteThis();
        }
    // A preset whose file has gone gives an empty preset operator of its kind, without an icon.
    return static_cast<Animatable*>(new PFDataOperator(false, IsTestType(type), true));
}

INT_PTR PFPresetCustomDesc::Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2, ULONG_PTR) {
    switch (cmd) {
        case kDepotDescription:
        case kDepotName:
        case kDepotCategory: {
            auto* out = reinterpret_cast<const TCHAR**>(arg1);
            if (!out) return 0;
            *out = cmd == kDepotDescription ? description.c_str()
                   : cmd == kDepotName      ? depotName.c_str()
                                            : category.c_str();
            return 1;
        }
        case kDepotShown:
        case kDepotIsPresetClass: {
            auto* out = reinterpret_cast<bool*>(arg1);
            if (!out) return 0;
            *out = cmd == kDepotShown ? true : showInDepot;
            return 1;
        }
        case kDepotIcon: {
            auto* image = reinterpret_cast<HBITMAP*>(arg1);
            auto* mask = reinterpret_cast<HBITMAP*>(arg2);
            if (!image || !mask) return 0;
            if (!depotBitmap) depotBitmap = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(kOperatorDepotBitmap));
            if (!depotMask) depotMask = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(kOperatorMask));
            *image = depotBitmap;
            *mask = depotMask;
            return 1;
        }
        default:
            return 0;
    }
}

PFDataOperator* LoadPresetOperator(const std::string& path) {
    ReferenceTarget* loaded = nullptr;
    {
        // A damaged file is the user's to know about, but in the log: a class
        // creation or a load must not stop on a message box.
        Corvane::FileReportCapture capture;
        if (Corvane::LoadCVNPresetRefFromFile(loaded, path.c_str()) != IO_OK || !loaded) {
            WarnPresetNotLoaded(path, capture.Text().empty() ? "not a readable preset file" : capture.Text());
            return nullptr;
        }
    }
    auto* op = dynamic_cast<PFDataOperator*>(loaded);
    if (!op) {
        WarnPresetNotLoaded(path, "the file holds no Data Operator of this module");
        loaded->MaybeAutoDelete();
        return nullptr;
    }
    MendLoadedPresetIds(op);
    return op;
}

void MendLoadedPresetIds(PFDataOperator* op) {
    if (!op) return;
    op->DrawKeys();
    std::set<ReferenceTarget*> renewed;
    const int n = op->NumSubOperators();
    for (int i = 0; i < n; ++i) {
        ReferenceTarget* sub = op->GetSubOperator(i);
        if (ICVNDataCreator* creator = GetDataCreatorInterface(sub); creator && creator->RenewSharedDataHandle())
            renewed.insert(sub);
    }
    // The graph's own links follow their creators' new handles.
    for (int i = 0; i < n && !renewed.empty(); ++i) {
        ICVNDataExposure* exposure = ExposureOf(op->GetSubOperator(i));
        if (!exposure) continue;
        for (int k = 0; k < exposure->NumDataChannelLinks(); ++k)
            if (renewed.count(exposure->GetDataChannelLinkCreator(k))) exposure->UpdateDataChannelLink(k, nullptr);
    }
    RebuildDataHandleMap(op);
}

}  // namespace RADudeda
