// Saving and loading presets (see the header).
#include "dataoperator/presets/PresetSave.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <system_error>

#include "core/CVNFiles.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "core/WireCutWords.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/module/CorvaneKestrumModule.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/DataViewConfiguration.h"
#include "dataoperator/operator/ExposureRests.h"
#include "dataoperator/operator/OperatorStep.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "host/base/Log.h"
#include "host/base/RandGenerator.h"
#include "host/base/Resources.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamTypes.h"
#include "host/params/ParamWire.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/BitmapManager.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace fs = std::filesystem;

namespace {

enum PresetString : int { IDS_LOAD_PRESET = 206 };
const ResourceEntry kStrings[] = {StringResource(IDS_LOAD_PRESET, "Load Preset")};
const ModuleResources kPresetStrings(kStrings, sizeof kStrings / sizeof kStrings[0]);

constexpr int kDepotSize = 16;
constexpr int kIconSize = 22;
// The "Parameters" lists a load empties before the take-over.
constexpr ParamID kParameterLists[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 123, 124, 127, 128};
constexpr int kLastControlParam = 54;
constexpr int kLastParametersParam = 128;

ICVNDataExposure* ExposureOf(ReferenceTarget* item) {
    return item ? static_cast<ICVNDataExposure*>(item->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
}

void SetSaveMode(PFDataOperator* op, bool on) {
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (ICVNDataExposure* exposure = ExposureOf(op->GetSubOperator(i))) exposure->SetPresetSaveMode(on);
}

// A wire whose source no block of the operator holds would reach the file
// with a copy of its source that nothing there holds, a value that follows
// nothing: the file stores the value it shows instead. `op`'s blocks and its
// items' blocks are the operator's; what is changed is the caller's hold's.
void UnwireSourcesOutside(PFDataOperator* op) {
    std::vector<IParamBlock2*> inside;
    auto add = [&](ReferenceMaker* m) {
        for (int r = 0; m && r < m->NumRefs(); ++r)
            if (auto* pb = dynamic_cast<IParamBlock2*>(m->GetReference(r));
                pb && std::find(inside.begin(), inside.end(), pb) == inside.end())
                inside.push_back(pb);
    };
    add(op);
    for (int i = 0; i < op->NumSubOperators(); ++i) add(op->GetSubOperator(i));
    std::vector<ParamWireControl*> outside;
    for (IParamBlock2* pb : inside)
        for (int k = 0; k < pb->NumParams(); ++k) {
            const ParamID id = pb->IndextoID(k);
            for (int tab = 0, n = pb->Count(id); tab < n; ++tab) {
                auto* wire = dynamic_cast<ParamWireControl*>(pb->GetController(id, tab));
                if (!wire || std::find(outside.begin(), outside.end(), wire) != outside.end()) continue;
                Control* source = wire->Source();
                bool held = false;
                for (int d = 0; source && d < source->NumDependents() && !held; ++d) {
                    auto* holder = dynamic_cast<IParamBlock2*>(source->GetDependent(d));
                    held = holder && std::find(inside.begin(), inside.end(), holder) != inside.end();
                }
                if (source && !held) outside.push_back(wire);
            }
        }
    for (ParamWireControl* wire : outside) GetParamWireMgr()->Disconnect(wire);
}

IconPicture PictureOfResource(int id) {
    HBITMAP bitmap = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(id));
    IconPicture picture = PictureOfBitmap(bitmap);
    if (bitmap) DeleteObject(bitmap);
    return picture;
}

IconPicture PictureOfPath(const std::string& path, int fallback) {
    std::error_code ec;
    if (!path.empty() && fs::exists(path, ec)) {
        if (Bitmap* bitmap = LoadIconBitmapFile(path)) {
            IconPicture picture = PictureOfFile(*bitmap);
            bitmap->DeleteThis();
            return picture;
        }
    }
    return PictureOfResource(fallback);
}

// The class ids every preset file in the preset folders and their categories holds.
bool ClassIdOfAnyPreset(Class_ID id) {
    PFPresetRegistry registry;
    registry.RebuildFromFolders(PresetFilters{});
    for (int c = 0; c < registry.NumCategories(); ++c) {
        PFPresetGroup* group = registry.Group(c);
        for (int i = 0; i < group->Count(); ++i)
            if ((*group)[i]->ClassID() == id) return true;
    }
    return false;
}

void EmptyGraph(PFDataOperator* op) {
    IParamBlock2* control = op->ControlBlock();
    IParamBlock2* parameters = op->ParametersBlock();
    control->ZeroCount(kCtl_SelectedSubOperators);
    control->ZeroCount(kCtl_Groups);
    control->ZeroCount(kCtl_SubOperators);
    if (parameters)
        for (ParamID id : kParameterLists) parameters->ZeroCount(id);
}

// The "Control" parameters that say where the operator's Data View window
// opens: whether it was opened before, and its remembered rectangle.
bool IsDataViewPlacement(int id) {
    return id == kCtl_DataViewOpened || id == kCtl_PDViewOriginX || id == kCtl_PDViewOriginY ||
           id == kCtl_PDViewWidth || id == kCtl_PDViewHeight;
}

}  // namespace

PresetDialogState& ThePresetDialogState() {
    static PresetDialogState state;
    return state;
}

IconPicture PictureOfBitmap(HBITMAP bitmap) {
    IconPicture picture;
    BITMAP info{};
    if (!bitmap || GetObject(bitmap, sizeof info, &info) == 0) return picture;
    picture.width = info.bmWidth;
    picture.height = info.bmHeight;
    picture.pixels.assign(std::size_t(picture.width) * std::size_t(picture.height), 0);
    HWND main = GetCOREInterface()->GetMAXHWnd();
    HDC screen = GetDC(main);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[std::size_t(y * picture.width + x)] = GetPixel(memory, x, y);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(main, screen);
    return picture;
}

IconPicture PictureOfFile(const Bitmap& bitmap) {
    IconPicture picture;
    picture.width = bitmap.Width();
    picture.height = bitmap.Height();
    picture.pixels.assign(std::size_t(picture.width) * std::size_t(picture.height), 0);
    std::vector<BMM_Color_fl> row(std::size_t(std::max(picture.width, 0)));
    // Channels above 1.0 would wrap around when only the low eight bits were kept.
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    for (int y = 0; y < picture.height; ++y) {
        bitmap.GetPixels(0, y, picture.width, row.data());
        for (int x = 0; x < picture.width; ++x) {
            const BMM_Color_fl& c = row[std::size_t(x)];
            picture.pixels[std::size_t(y * picture.width + x)] = RGB(byte(c.r), byte(c.g), byte(c.b));
        }
    }
    return picture;
}

Bitmap* LoadIconBitmapFile(const std::string& path) {
    BitmapInfo info(path.c_str());
    const BOOL wasSilent = TheManager->SetSilentMode(TRUE);
    BMMRES status = BMMRES_SUCCESS;
    Bitmap* bitmap = TheManager->Load(&info, &status);
    TheManager->SetSilentMode(wasSilent);
    if (status != BMMRES_SUCCESS && bitmap) {
        bitmap->DeleteThis();
        return nullptr;
    }
    return bitmap;
}

void IconChoiceBitmaps(int choice, int (&ids)[3]) {
    static constexpr int kTable[12][3] = {{402, 403, 401}, {444, 443, 445}, {423, 422, 424}, {432, 431, 433},
                                          {435, 434, 436}, {447, 446, 449}, {438, 437, 439}, {426, 425, 427},
                                          {429, 428, 430}, {420, 451, 421}, {441, 440, 442}, {410, 412, 409}};
    const int row = choice >= 0 && choice < 12 ? choice : 0;
    for (int i = 0; i < 3; ++i) ids[i] = kTable[row][i];
}

PresetIcons IconsForChoice(const PresetDialogState& state, Class_ID type) {
    PresetIcons icons;
    if (state.iconChoice == kIconChoiceLoaded) return icons;
    if (state.iconChoice == kIconChoiceCustom) {
        const bool test = IsTestType(type);
        icons.depot = PictureOfPath(state.depotPath, test ? 410 : 402);
        icons.active = PictureOfPath(state.activePath, test ? 412 : 403);
        icons.inactive = PictureOfPath(state.inactivePath, test ? 409 : 401);
        return icons;
    }
    int ids[3];
    IconChoiceBitmaps(state.iconChoice, ids);
    icons.depot = PictureOfResource(ids[0]);
    icons.active = PictureOfResource(ids[1]);
    icons.inactive = PictureOfResource(ids[2]);
    return icons;
}

bool IsValidPresetName(const std::string& text) {
    if (text.empty() || text.size() > PresetDialogState::kTextLimit || text.front() == '.') return false;
    for (unsigned char c : text)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

Class_ID DrawPresetClassID(const void* salt) {
    // Two saves within one second must not draw the same id: the counter and
    // the caller's address join the calendar time in the seed.
    static std::atomic<std::uint32_t> counter{0};
    const std::uint32_t seed = static_cast<std::uint32_t>(std::time(nullptr)) ^ (0x9E3779B9u * ++counter) ^
                               static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(salt) >> 4);
    RandGenerator random(seed);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (int i = 0; i < 3; ++i) random.rand();
        const Class_ID id(static_cast<ULONG>(random.rand()) & 0x7fffffffu, kPresetClassWord);
        bool taken = id.PartA() >= 0x73626c01 && id.PartA() <= 0x73626c0e;
        for (int i = 0; !taken && i < NumModuleClasses(); ++i) taken = ModuleClass(i)->ClassID() == id;
        taken = taken || GetClassDirectory().FindClassEntry(0x50, id) != nullptr || ClassIdOfAnyPreset(id);
        if (!taken) return id;
    }
    return Class_ID(static_cast<ULONG>(random.rand()) & 0x7fffffffu, kPresetClassWord);
}

std::string PresetFolderFor(const PresetDialogState& state, bool& failed) {
    failed = false;
    std::string folder;
    if (!GetPresetDirectory(folder, 0)) return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        failed = true;
        return folder;
    }
    if (state.kind == 0 && !state.category.empty()) {
        folder += state.category + "/";
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec)) failed = true;
    }
    return folder;
}

IOResult WritePreset(PFDataOperator* op, const PresetDialogState& state, const PresetIcons& icons,
                     const std::string& path) {
    IParamBlock2* control = op ? op->ControlBlock() : nullptr;
    if (!control) return IO_ERROR;
    // What is changed for the file is taken back by cancelling a hold; a hold
    // that records nothing (suspended, or playing undo or redo) could not take
    // it back, and the scene's operator would keep the file's values and lose
    // its links out: the write is refused before anything changes.
    if (theHold.IsSuspended() || theHold.RestoreOrRedoing()) {
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Preset not written", "%s: %s", path.c_str(),
                              "the undo hold cannot record the changes made for the file");
        return IO_ERROR;
    }
    ClassDesc* cd = op->GetClassDesc();
    const Class_ID type = cd ? cd->SubClassID() : Class_ID(kTypeOperator, kPresetTypeWord);
    Corvane::CVNPresetDesc header(state.kind == 1, false, DrawPresetClassID(op), type);
    const std::string depotName = state.name + (state.useSuffix ? state.suffix : std::string());
    header.m_depotName = depotName.c_str();
    header.m_description = state.description.c_str();

    Interface* ip = GetCOREInterface();
    const bool wasModified = ip->IsSceneModified() != FALSE;
    op->SetPresetSaving(true);
    theHold.Begin();

    const bool loaded = state.iconChoice == kIconChoiceLoaded;
    if (!loaded) control->SetCount(kCtl_PresetDepotIcon, kDepotSize * kDepotSize);
    for (int y = 0; y < kDepotSize; ++y)
        for (int x = 0; x < kDepotSize; ++x) {
            const int entry = kDepotSize * y + x;
            COLORREF color = 0;
            if (loaded) {
                if (entry < control->Count(kCtl_PresetDepotIcon))
                    color = COLORREF(control->GetInt(kCtl_PresetDepotIcon, 0, entry));
            } else {
                color = icons.depot.At(x, y);
                control->SetValue(kCtl_PresetDepotIcon, 0, int(color), entry);
            }
            header._depotIcon(x, y) = color;
        }
    control->SetValue(kCtl_IsPreset, 0, 1);
    control->SetValue(kCtl_PresetCustomIcons, 0, 1);
    control->SetValue(kCtl_PresetName, 0, state.name.c_str());
    control->SetValue(kCtl_ExposeActivity, 0, state.exposeActivity ? 1 : 0);
    control->SetValue(kCtl_ExposeIcon, 0, state.exposeIcon ? 1 : 0);
    if (!loaded) {
        for (auto [list, picture] :
             {std::pair{kCtl_PresetActiveIcon, &icons.active}, std::pair{kCtl_PresetInactiveIcon, &icons.inactive}}) {
            control->SetCount(list, kIconSize * kIconSize);
            for (int y = 0; y < kIconSize; ++y)
                for (int x = 0; x < kIconSize; ++x)
                    control->SetValue(list, 0, int(picture->At(x, y)), kIconSize * y + x);
        }
    }
    SetSaveMode(op, true);
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (ICVNDataExposure* exposure = ExposureOf(op->GetSubOperator(i))) exposure->ClearExternalLinks();
    UnwireSourcesOutside(op);
    // The exposed node slots hold copies of their sources' scene nodes: left
    // in, the file would carry copies of those nodes, which a load brings
    // back as nodes outside any scene.
    if (IParamBlock2* parameters = op->ParametersBlock()) {
        for (ParamID slot = kPar_FirstNodeSlot; slot <= kPar_LastNodeSlot; ++slot)
            parameters->SetValue(slot, 0, nullptr);
        for (ParamID slot = kPar_LastNodeSlot + 1; slot <= kPar_LastNodeListSlot; ++slot) parameters->ZeroCount(slot);
    }

    const IOResult result = Corvane::SaveCVNPresetToFile(&header, op, path.c_str());

    // Every change above was for the file only.
    theHold.Cancel();
    SetSaveMode(op, false);
    op->SetPresetSaving(false);
    if (!wasModified) ip->SetSceneModified(false);
    return result;
}

namespace {

// An item of another operator whose data channel link `link` reads an item of
// the operator being loaded into; or, with no item, an operator that is no
// Data Operator (Display Data) whose block holds such an item as its pick.
struct OutsideReader {
    INode* node = nullptr;  // the reader's operator
    ReferenceTarget* item = nullptr;
    int link = 0;
    ReferenceTarget* creator = nullptr;
};

ICVNDataOperator* OperatorOnNode(INode* node) {
    Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
    return object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}

template <class Fn>
void ForEachSceneNode(INode* node, Fn&& fn) {
    if (!node) return;
    fn(node);
    for (int i = 0; i < node->NumberOfChildren(); ++i) ForEachSceneNode(node->GetChildNode(i), fn);
}

// The scene's Data Operator nodes other than `op`'s, with `op`'s own node.
std::vector<INode*> OtherOperatorNodes(PFDataOperator* op, INode*& own) {
    std::vector<INode*> others;
    auto* self = static_cast<ICVNDataOperator*>(op->GetInterface(CVNDATAOPERATOR_INTERFACE));
    ForEachSceneNode(GetCOREInterface()->GetRootNode(), [&](INode* node) {
        ICVNDataOperator* found = OperatorOnNode(node);
        if (!found) return;
        if (found == self)
            own = node;
        else
            others.push_back(node);
    });
    return others;
}

// Operators of the scene that are no Data Operator but hold an item of `op`
// in a reference parameter of a block (Display Data's picked Output New):
// the load removes that item, and they read nothing any more.
void PickingOperators(PFDataOperator* op, std::vector<OutsideReader>& readers) {
    ForEachSceneNode(GetCOREInterface()->GetRootNode(), [&](INode* node) {
        Object* object = GetPFObject(node->GetObjectRef());
        if (!object || OperatorOnNode(node)) return;
        for (int r = 0; r < object->NumRefs(); ++r) {
            auto* block = dynamic_cast<IParamBlock2*>(object->GetReference(r));
            if (!block || block->GetOwner() != object) continue;
            for (int p = 0; p < block->NumParams(); ++p) {
                const ParamID id = block->IndextoID(p);
                const int type = block->GetParameterType(id);
                if (!IsReferenceParamType(type)) continue;
                const int count = IsTabParamType(type) ? block->Count(id) : 1;
                for (int k = 0; k < count; ++k)
                    if (ReferenceTarget* picked = block->GetReferenceTarget(id, 0, k);
                        picked && op->HasSubOperator(picked))
                        readers.push_back({node, nullptr, 0, picked});
            }
        }
    });
}

std::vector<OutsideReader> OutsideReaders(PFDataOperator* op, const std::vector<INode*>& others) {
    std::vector<OutsideReader> readers;
    PickingOperators(op, readers);
    for (INode* node : others) {
        ICVNDataOperator* other = OperatorOnNode(node);
        for (int i = 0; i < other->NumSubOperators(); ++i) {
            ReferenceTarget* item = other->GetSubOperator(i);
            ICVNDataExposure* exposure = ExposureOf(item);
            if (!exposure) continue;
            for (int k = 0; k < exposure->NumDataChannelLinks(); ++k) {
                ReferenceTarget* creator = exposure->GetDataChannelLinkCreator(k);
                if (creator && op->HasSubOperator(creator)) readers.push_back({node, item, k, creator});
            }
        }
    }
    return readers;
}

std::string QuotedBoxName(ReferenceTarget* item) {
    auto* state = item ? static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
    return "\"" + (state ? ShownBoxName(state) : std::string("?")) + "\"";
}

std::string ReaderLine(const OutsideReader& r, INode* own) {
    return std::string(r.node->GetName()) + (r.item ? ": " + QuotedBoxName(r.item) : std::string()) + " reads " +
           QuotedBoxName(r.creator) + " of " + (own ? std::string(own->GetName()) : std::string("this operator"));
}

// The wire cuts gathered by a collector, each named with its operator; cuts
// in no other operator (items of the operator being emptied) are left out.
std::vector<std::string> WireLines(const WireCutCollector& collector, const std::vector<INode*>& others) {
    std::vector<std::string> lines;
    for (const WireCutCollector::Cut& cut : collector.Cuts())
        for (INode* node : others)
            if (OperatorOnNode(node)->HasSubOperator(cut.target)) {
                std::string line = std::string(node->GetName()) + ": " + cut.text;
                if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
                break;
            }
    return lines;
}

}  // namespace

std::vector<std::string> LinksALoadCuts(PFDataOperator* op) {
    std::vector<std::string> lines;
    if (!op) return lines;
    INode* own = nullptr;
    const std::vector<INode*> others = OtherOperatorNodes(op, own);
    const std::vector<OutsideReader> readers = OutsideReaders(op, others);
    if (readers.empty()) return lines;
    for (const OutsideReader& r : readers) lines.push_back(ReaderLine(r, own));
    // What the readers' types then cut depends on each class: the trial lets
    // them unlink as the load's removal makes them, and takes it all back.
    Interface* ip = GetCOREInterface();
    const bool wasModified = ip->IsSceneModified() != FALSE;
    std::vector<std::string> wires;
    theHold.Begin();
    {
        WireCutCollector collector;
        for (const OutsideReader& r : readers)
            if (ICVNDataExposure* exposure = ExposureOf(r.item)) exposure->SetDataChannelLink(r.link, nullptr);
        wires = WireLines(collector, others);
    }
    theHold.Cancel();
    if (!wasModified) ip->SetSceneModified(false);
    lines.insert(lines.end(), wires.begin(), wires.end());
    return lines;
}

bool LoadPresetInto(PFDataOperator* op, PFPresetCustomDesc* desc, const std::string& category) {
    if (!op || !desc || !op->ControlBlock()) return false;
    // The file first: a preset that cannot be read leaves the operator and its history alone.
    PFDataOperator* loaded = LoadPresetOperator(desc->Path());
    if (!loaded || !loaded->ControlBlock()) {
        if (loaded) loaded->DeleteThis();
        return false;
    }
    // A test cannot become an operator nor the reverse: the event holds the
    // action as one of the two. A body of the other kind is not taken over.
    const bool classTest = loaded->VariantTest();
    const bool blockTest = loaded->ControlBlock()->GetInt(kCtl_IsTest) != 0;
    if (classTest != op->IsTest() || blockTest != op->IsTest()) {
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Preset not loaded", "%s: %s", desc->Path().c_str(),
                              op->IsTest() ? "it holds no Data Test" : "it holds no Data Operator");
        loaded->DeleteThis();
        return false;
    }
    IParamBlock2* control = op->ControlBlock();
    IParamBlock2* parameters = op->ParametersBlock();
    IParamBlock2* from = loaded->ControlBlock();
    IParamBlock2* fromParameters = loaded->ParametersBlock();

    ParticleDataView* view = op->GetDataView();
    const bool viewWasOpen = view && view->IsOpen();
    INode* own = nullptr;
    const std::vector<INode*> others = OtherOperatorNodes(op, own);
    const std::vector<OutsideReader> readers = OutsideReaders(op, others);
    // Named now: the items they read are deleted by the load.
    std::vector<std::string> readerLines;
    for (const OutsideReader& r : readers) readerLines.push_back(ReaderLine(r, own));
    // The load's change leaves the undo history (it is cleared below): what
    // it cuts in other operators is told once, after, without an Undo.
    std::optional<WireCutCollector> cuts;
    cuts.emplace();

    theHold.Begin();
    // The rollups go first and come back last: the operator may change kind.
    theHold.Put(new ClearRollupInPViewRest());
    if (viewWasOpen) {
        HoldSuspendGuard noUndo;
        view->CloseWindow();
    }
    // The Expose Parameters window shows the old graph: its tree positions
    // would name other items of the loaded one.
    op->DestroyExposeWindows();
    control->ZeroCount(kCtl_SelectedSubOperators);
    control->ZeroCount(kCtl_Groups);
    {
        // Wires elsewhere that read the items the preset replaces are cut
        // for good: the load clears the undo history.
        WireCutScope words("Loading the preset in place of", false);
        for (int i = op->NumSubOperators() - 1; i >= 0; --i)
            if (ReferenceTarget* item = op->GetSubOperator(i)) op->RemoveSubOperator(item);
    }
    EmptyGraph(op);
    // The editor's window is this operator's, not the preset's: it reopens
    // where it was, whatever window the preset's operator had.
    for (int id = 0; id <= kLastControlParam; ++id)
        if (!IsDataViewPlacement(id)) control->Assign(ParamID(id), from, ParamID(id));
    if (parameters && fromParameters)
        for (int id = 0; id <= kLastParametersParam; ++id) parameters->Assign(ParamID(id), fromParameters, ParamID(id));
    control->SetValue(kCtl_IsPreset, 0, 0);
    // A Data Icon preset makes an icon operator: its class follows the block.
    op->AdoptKindFromControl();
    EmptyGraph(loaded);
    // The preset's ids are every load's: this operator draws its own.
    op->DrawKeys();
    RebuildDataHandleMap(op);

    PresetDialogState& state = ThePresetDialogState();
    state.iconChoice = kIconChoiceLoaded;
    const char* name = control->GetStr(kCtl_PresetName);
    state.name = (name ? std::string(name) : std::string()).substr(0, PresetDialogState::kTextLimit);
    state.exposeActivity = control->GetInt(kCtl_ExposeActivity) != 0;
    state.exposeIcon = control->GetInt(kCtl_ExposeIcon) != 0;
    state.kind = desc->ShowInDepot() ? 1 : 0;
    const std::string& depotName = desc->DepotName();
    if (depotName != state.name && depotName.compare(0, state.name.size(), state.name) == 0) {
        state.useSuffix = true;
        state.suffix = depotName.substr(state.name.size(), PresetDialogState::kTextLimit);
    } else {
        // The same name, or one the depot name does not start with: no suffix.
        state.useSuffix = false;
        if (depotName != state.name) state.suffix.clear();
    }
    state.description = desc->Description().substr(0, PresetDialogState::kDescriptionLimit);
    state.category = category.substr(0, PresetDialogState::kTextLimit);

    if (viewWasOpen) op->OpenDataView();
    theHold.Put(new UpdateRollupInPViewRest());
    theHold.Accept(GetStringOrEmpty(IDS_LOAD_PRESET));
    loaded->DeleteThis();
    // Last, so that the view's opening leaves no step either: a load is
    // never undone, as the warning before it says.
    theHold.ClearHistory();
    std::vector<std::string> lines;
    for (size_t i = 0; i < readers.size(); ++i) {
        ICVNDataExposure* exposure = ExposureOf(readers[i].item);
        // A link still pointing at a removed item (a class that keeps its
        // pick, as Display Data does) reads an item no graph evaluates: cut.
        bool kept = false;
        for (int k = 0; exposure && op->HasSubOperator(readers[i].creator) && k < exposure->NumDataChannelLinks(); ++k)
            kept = kept || exposure->GetDataChannelLinkCreator(k) == readers[i].creator;
        if (!kept) lines.push_back(readerLines[i]);
    }
    const std::vector<std::string> wires = WireLines(*cuts, others);
    cuts.reset();
    lines.insert(lines.end(), wires.begin(), wires.end());
    if (!lines.empty()) {
        std::string text;
        for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG,
                              lines.size() == 1 ? "Load Preset cut a link of another operator"
                                                : "Load Preset cut links of other operators",
                              "%s. The load cleared the undo history: Undo cannot bring %s back.", text.c_str(),
                              lines.size() == 1 ? "it" : "them");
    }
    return true;
}

}  // namespace RADudeda
