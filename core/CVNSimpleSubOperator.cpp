// The sub-operator base class: host answers, connections, validity, rollout
// refresh, instancing, random state, and the pull evaluation with its
// per-container stores.
//
// Every object in the two object stores holds one reference of its own
// (created, or acquired once when shared); whoever clears a slot releases it.
// Evaluation guards against wire cycles, which the Data View never makes but a
// damaged file can: an item asked for its data while it computes answers what
// it has stored, and a release pass visits each item once.
#include "core/CVNSimpleSubOperator.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <span>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/CVNCoreModule.h"
#include "core/ICVNDataOperator.h"
#include "host/base/Assert.h"
#include "host/base/ParallelFor.h"
#include "host/object/Hold.h"
#include "host/object/ClassDirectory.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFActionState.h"
#include "host/particles/ParticleContainer.h"
#include "host/params/IParamMap2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Window.h"

namespace {

constexpr const char* kSourceName = "CVNSimpleSubOperator";

// Undo records of connection changes: the Data View learns of the change both
// ways, after the wiring has been restored. They keep the item's life token
// and do nothing once the item is gone.
class PDViewUpdateRest : public RestoreObj {
public:
    // The raw pointer is stored beside a life token taken at the same moment. The record may
    // outlive the item on the undo stack, so the pointer may be used only after the token reports
    // it alive.
    PDViewUpdateRest(CVNSimpleSubOperator* item, bool onUndo)
        : m_item(item), m_life(item->GetLifeToken()), m_onUndo(onUndo) {}
    // Undo plays records backwards and redo plays them forwards. The record made with onUndo true
    // is therefore put before the wiring change and the one with onUndo false after it, so both
    // speak once the wire is in its final state.
    void Restore(int) override {
        if (m_onUndo) Announce();
    }
    void Redo() override {
        if (!m_onUndo) Announce();
    }
    int Size() override { return sizeof(*this); }
    TSTR Description() override { return TSTR(m_onUndo ? "PDViewPreUpdateRest" : "PDViewPostUpdateRest"); }

private:
    // The item is cast to ReferenceTarget before it becomes a PartID, because receivers cast the
    // bare value back to that type. With several bases, the address of another base could differ.
    void Announce() {
        if (m_life.Alive())
            m_item->NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(m_item)),
                                     kMsgItemChanged);
    }
    CVNSimpleSubOperator* m_item;
    ObjectLifeToken m_life;
    bool m_onUndo;
};

// Gives null both for a missing target and for one that does not offer the interface, so callers
// need a single test.
ICVNSubOperator* SubOperatorOf(ReferenceTarget* target) {
    return target ? static_cast<ICVNSubOperator*>(target->GetInterface(CVNSUBOPERATOR_INTERFACE)) : nullptr;
}

// Takes the slot by reference and nulls it, so releasing the same slot twice drops only one
// reference.
void ReleaseSlot(IObject*& slot) {
    if (slot) slot->ReleaseIObject();
    slot = nullptr;
}

// Depth of nested ReleaseData calls and the number of the current pass: an
// item released once in a pass is not walked again (diamonds, cycles).
int g_releaseDepth = 0;
// Raised only by the outermost ReleaseData. Nested calls see a depth above zero and keep the
// number, which is how items recognise that they were already visited.
unsigned g_releasePass = 0;

}  // namespace

CVNSimpleSubOperator::CVNSimpleSubOperator() = default;

CVNSimpleSubOperator::~CVNSimpleSubOperator() {
    // Dropping the references while a hold is open would record undo steps for an object that is
    // going away, so recording is suspended around it. Resume must match Suspend, hence the two
    // branches.
    if (theHold.Holding()) {
        theHold.Suspend();
        DeleteAllRefsFromMe();
        theHold.Resume();
    } else {
        DeleteAllRefsFromMe();
    }
    RemoveShowDataDlgs();
    m_showDataDlgs.ZeroCount();
    m_showDataWnds.ZeroCount();
    for (auto& [container, store] : m_stores) {
        ReleaseSlot(store.output);
        ReleaseSlot(store.filter);
    }
    m_lastContainer = nullptr;
    m_lastStore = nullptr;
    m_stores.clear();
    m_refObjectsNodes.ZeroCount();
}

// ---- host reference target ----

BaseInterface* CVNSimpleSubOperator::GetInterface(Interface_ID id) {
    // Each answer is cast to the exact base asked for, since the caller casts the result on
    // without knowing this class. An id not handled here goes to the host base class.
    if (id == CVNSUBOPERATOR_INTERFACE) return static_cast<ICVNSubOperator*>(this);
    if (id == PDVIEWITEM_INTERFACE) return static_cast<IPDViewItem*>(this);
    if (id == CVNDATAEXPOSURE_INTERFACE) return static_cast<ICVNDataExposure*>(this);
    return ReferenceTarget::GetInterface(id);
}

FPInterfaceDesc* CVNSimpleSubOperator::GetDescByID(Interface_ID id) {
    (void)id;
    return FPInterface::EmptyDesc();
}

Animatable* CVNSimpleSubOperator::SubAnim(int i) {
    // The numbering 0 for m_pblock and 1 for m_inputsPBlock is shared by the sub-animations, the
    // block lookups by index and by id, and the references. It has to stay the same in all of
    // them.
    if (i == 0) return m_pblock;
    if (i == 1) return m_inputsPBlock;
    return nullptr;
}

TSTR CVNSimpleSubOperator::SubAnimName(int i) {
    // A missing resource string becomes an empty name, so TSTR is not built from a null pointer.
    const char* text = GetString(i == 1 ? kCoreStringInputs : kCoreStringParameters);
    return TSTR(text ? text : "");
}

int CVNSimpleSubOperator::RenderBegin(TimeValue, ULONG) {
    m_inRender = true;
    return 0;
}

int CVNSimpleSubOperator::RenderEnd(TimeValue) {
    m_inRender = false;
    return 0;
}

BOOL CVNSimpleSubOperator::IsAnimated() {
    // Only m_pblock decides the answer; the inputs block is not consulted.
    if (!HostCheck(m_pblock != nullptr, kSourceName, __LINE__, "m_pblock")) return FALSE;
    return m_pblock->IsAnimated();
}

IParamBlock2* CVNSimpleSubOperator::GetParamBlock(int i) {
    if (i == 0) return m_pblock;
    if (i == 1) return m_inputsPBlock;
    return nullptr;
}

IParamBlock2* CVNSimpleSubOperator::GetParamBlockByID(BlockID id) {
    if (id == 0) return m_pblock;
    if (id == 1) return m_inputsPBlock;
    return nullptr;
}

RefTargetHandle CVNSimpleSubOperator::GetReference(int i) {
    if (i == 0) return m_pblock;
    if (i == 1) return m_inputsPBlock;
    return nullptr;
}

void CVNSimpleSubOperator::SetReference(int i, RefTargetHandle target) {
    // A target that is not a parameter block is stored as null. Replacing the inputs block needs
    // no cache reset here, because ReadSocket compares the block pointer itself.
    if (i == 0) m_pblock = dynamic_cast<IParamBlock2*>(target);
    if (i == 1) m_inputsPBlock = dynamic_cast<IParamBlock2*>(target);
}

RefResult CVNSimpleSubOperator::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID,
                                                 RefMessage message) {
    switch (message) {
        case REFMSG_CHANGE:
            // A parameter change only repaints the panels. A change in the inputs block only marks
            // the validity as unknown, and the next IsValid call works it out again from the
            // wires.
            if (m_pblock && hTarget == m_pblock)
                UpdatePViewUI(m_pblock->LastNotifyParamID());
            else if (m_inputsPBlock && hTarget == m_inputsPBlock)
                m_validity = kValidityUndetermined;
            return REF_SUCCEED;
        case kMsgCountInstances:
            return VerifyIfInstance(partID);
        case kMsgQueryOwnerOperator:
            // Stops an owner query that arrives from something this item references. The instance
            // checks below rely on the answer coming from an item's own owner and not from one
            // reached through a neighbouring item.
            return REF_STOP;
        case kMsgActivate:
            // For activation messages the PartID carries a ReferenceTarget pointer, so a sender
            // must cast to that type before converting.
            Activate(true, reinterpret_cast<ReferenceTarget*>(partID), false);
            return REF_SUCCEED;
        case kMsgDeactivate:
            Activate(false, reinterpret_cast<ReferenceTarget*>(partID), false);
            return REF_SUCCEED;
        case kMsgQueryAnyActive:
            // The sender presets the flag to false and an active item raises it. The query below
            // works the other way round: preset to true, and an inactive item lowers it. Items
            // that do not decide the matter leave the flag alone.
            if (IsActive() && partID) *reinterpret_cast<bool*>(partID) = true;
            return REF_STOP;
        case kMsgQueryAllActive:
            if (!IsActive() && partID) *reinterpret_cast<bool*>(partID) = false;
            return REF_STOP;
        default:
            return REF_SUCCEED;
    }
}

// ---- connections and validity ----

// Every step asks each item for its sockets' sources several times (the
// release walk, the filter, the calculation); they are read from the inputs
// block once and kept while the block's revision stays the same, which it
// does until a wire is set, undone, loaded or its source deleted.
void CVNSimpleSubOperator::ReadSocket(int param) {
    // The block pointer is compared as well as the revision, since a replacement block could carry
    // the same revision number. Clearing m_socketsRead forgets all sockets at once; they are then
    // read again one by one as they are asked for.
    if (m_socketBlock != m_inputsPBlock || m_socketRevision != m_inputsPBlock->Revision()) {
        m_socketBlock = m_inputsPBlock;
        m_socketRevision = m_inputsPBlock->Revision();
        m_socketsRead = 0;
    }
    // One bit marks each parameter already read, so param must stay below 32 and inside the two
    // socket arrays. Parameter 3, for example, uses bit 8. A bit is needed because null is a
    // legitimate cached result for an unwired socket.
    const std::uint32_t bit = std::uint32_t{1} << param;
    if (!(m_socketsRead & bit)) {
        ReferenceTarget* source = m_inputsPBlock->GetReferenceTarget(static_cast<ParamID>(param));
        m_socketSources[param] = source;
        // The interface is cached beside the target. A source that is no sub-operator therefore
        // gives a non-null SocketSource but a null SocketItem.
        m_socketItems[param] = SubOperatorOf(source);
        m_socketsRead |= bit;
    }
}

ReferenceTarget* CVNSimpleSubOperator::SocketSource(int param) {
    // ReadSocket uses the inputs block without a test of its own, so the check has to come first.
    if (!m_inputsPBlock) return nullptr;
    ReadSocket(param);
    return m_socketSources[param];
}

ICVNSubOperator* CVNSimpleSubOperator::SocketItem(int param) {
    if (!m_inputsPBlock) return nullptr;
    ReadSocket(param);
    return m_socketItems[param];
}

ReferenceTarget* CVNSimpleSubOperator::GetFilterNode() { return SocketSource(0); }

ReferenceTarget* CVNSimpleSubOperator::GetInputNode(int i) {
    // Input i lives in parameter i + 1 because parameter 0 holds the filter. The range check keeps
    // the index inside the cached arrays.
    if (i < 0 || i >= kMaxSockets) return nullptr;
    return SocketSource(i + 1);
}

// The host refuses a reference that would close a loop; a refused wire
// changes nothing the Data View sees: no redo record, no selection change,
// no message.
void CVNSimpleSubOperator::SetFilterNode(ReferenceTarget* source) {
    // Setting the source that is already wired ends here, before an undo record or message is
    // made.
    if (!m_inputsPBlock || GetFilterNode() == source) return;
    if (theHold.Holding()) theHold.Put(new PDViewUpdateRest(this, true));
    m_inputsPBlock->SetValue(0, 0, source);
    // Reading the socket back is how a refusal is noticed, as SetValue's result is not used.
    if (GetFilterNode() != source) return;
    if (theHold.Holding()) theHold.Put(new PDViewUpdateRest(this, false));
    NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this)), kMsgItemChanged);
}

void CVNSimpleSubOperator::SetInputNode(int i, ReferenceTarget* source) {
    if (!m_inputsPBlock || i < 0 || i >= kMaxSockets || GetInputNode(i) == source) return;
    if (theHold.Holding()) theHold.Put(new PDViewUpdateRest(this, true));
    m_inputsPBlock->SetValue(static_cast<ParamID>(i + 1), 0, source);
    if (GetInputNode(i) != source) return;
    // The selection belonged to the wire that was just replaced or removed, so it must not carry
    // over to the new one.
    if (GetInputWireSelected(i)) SetInputWireSelected(i, false);
    if (theHold.Holding()) theHold.Put(new PDViewUpdateRest(this, false));
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    NotifyDependents(FOREVER, self, kMsgItemChanged);
    // Input wires decide IsValid, so a second message goes out for them. SetFilterNode sends only
    // the first, because an unwired filter does not affect validity.
    NotifyDependents(FOREVER, self, kMsgValidityChanged);
}

bool CVNSimpleSubOperator::IsValid() {
    // The result is computed on demand and kept until something sets it back to undetermined.
    // Starting from valid means an item without inputs counts as valid.
    if (m_validity == kValidityUndetermined) {
        m_validity = kValidityValid;
        for (int i = 0, n = NumInputs(); i < n; ++i) {
            // An unwired input counts against the item only if it has a defined type. With inputs
            // typed Float and Undef and only the first wired, the item is valid; with only the
            // second wired, it is not.
            if (!GetInputNode(i) && GetInputType(i) != CVNRawDataType::Undef) {
                m_validity = kValidityInvalid;
                break;
            }
        }
    }
    return m_validity == kValidityValid;
}

void CVNSimpleSubOperator::VerifyValidity() {
    // If the validity was undetermined beforehand, either outcome differs from it and the message
    // is sent, even when the item was valid before the change that reset it.
    int before = m_validity;
    m_validity = kValidityUndetermined;
    IsValid();
    if (m_validity != before)
        NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this)), kMsgValidityChanged);
}

// ---- rollouts and Data View panels ----

void CVNSimpleSubOperator::RefreshUI(WPARAM command, IParamMap2* map) const {
    // SendMessage returns only after the window has handled the command. Maps that have no window
    // at the moment are skipped.
    auto send = [command](IParamMap2* target) {
        HWND hwnd = target ? target->GetHWnd() : nullptr;
        if (hwnd) SendMessage(hwnd, WM_COMMAND, command, 0);
    };
    // A map given by the caller is the only one refreshed; without one, the rollout and the open
    // panels of m_pblock are.
    if (map) {
        send(map);
        return;
    }
    if (!m_pblock) return;
    IParamMap2* rollout = m_pblock->GetMap();
    if (rollout) send(rollout);
    if (!rollout && m_paramMaps.Count() == 0) return;
    // m_paramMaps can hold maps of more than one block, so each entry is matched against the block
    // before it is sent the command.
    for (int i = 0; i < m_paramMaps.Count(); ++i)
        if (m_paramMaps[i] && m_paramMaps[i]->GetParamBlock() == m_pblock) send(m_paramMaps[i]);
}

void CVNSimpleSubOperator::RefreshUI(WPARAM command, int blockIndex) {
    // Works like the overload above, but for the block chosen by index; an index without a block
    // does nothing.
    IParamBlock2* block = GetParamBlock(blockIndex);
    if (!block) return;
    auto send = [command](IParamMap2* target) {
        HWND hwnd = target ? target->GetHWnd() : nullptr;
        if (hwnd) SendMessage(hwnd, WM_COMMAND, command, 0);
    };
    IParamMap2* rollout = block->GetMap();
    if (rollout) send(rollout);
    if (!rollout && m_paramMaps.Count() == 0) return;
    for (int i = 0; i < m_paramMaps.Count(); ++i)
        if (m_paramMaps[i] && m_paramMaps[i]->GetParamBlock() == block) send(m_paramMaps[i]);
}

namespace {
void UpdateBlockMaps(IParamBlock2* block, const Tab<IParamMap2*>& maps, ParamID id) {
    if (!block) return;
    if (IParamMap2* rollout = block->GetMap()) rollout->Invalidate(id, 0);
    TimeValue now = GetCOREInterface() ? GetCOREInterface()->GetTime() : 0;
    for (int i = 0; i < maps.Count(); ++i) {
        IParamMap2* map = maps[i];
        if (!map || map->GetParamBlock() != block) continue;
        map->Invalidate(id, 0);
        // The validity shrinks to the single current time, so the panel's values count as stale at
        // any other time.
        map->SetValidity(Interval(now, now));
    }
}
}  // namespace

void CVNSimpleSubOperator::UpdatePViewUI(ParamID id) const { UpdateBlockMaps(m_pblock, m_paramMaps, id); }

void CVNSimpleSubOperator::UpdatePViewUI(ParamID id, int blockIndex) {
    UpdateBlockMaps(GetParamBlock(blockIndex), m_paramMaps, id);
}

// Only m_pblock is offered to the Data View; the inputs block, index 1 elsewhere, gives null here.
IParamBlock2* CVNSimpleSubOperator::GetPDViewParamBlock(int i) { return i == 0 ? m_pblock : nullptr; }

// ---- instancing ----

bool CVNSimpleSubOperator::IsInstanced() {
    if (!HostCheck(m_pblock != nullptr, kSourceName, __LINE__, "m_pblock")) return false;
    // The block sends this record to its dependents, and each item sharing the block adds one in
    // VerifyIfInstance. This item counts itself, so sharing starts at two: an item and one owned
    // copy give 2 and true, while a copy without an owner leaves 1 and false.
    CVNInstanceCount record{m_pblock, 0};
    m_pblock->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&record), kMsgCountInstances);
    return record.count > 1;
}

RefResult CVNSimpleSubOperator::VerifyIfInstance(PartID& part) {
    auto* record = reinterpret_cast<CVNInstanceCount*>(part);
    // The message can arrive by way of another reference, so only an item whose own m_pblock is
    // the block being counted may answer.
    if (!record || record->block != m_pblock || !m_pblock) return REF_SUCCEED;
    ICVNDataOperator* owner = nullptr;
    // An owning operator is expected to write itself into the pointer. If it is still null
    // afterwards, the item belongs to no operator and is not counted.
    NotifyDependents(FOREVER, reinterpret_cast<PartID>(&owner), kMsgQueryOwnerOperator);
    if (!owner) return REF_SUCCEED;
    ++record->count;
    // Two holders already settle the question, so the message stops there; the count is not a full
    // tally of instances.
    return record->count > 1 ? REF_STOP : REF_SUCCEED;
}

ReferenceTarget* CVNSimpleSubOperator::InstanceInputNode(int i) {
    if (!m_pblock || i < 0 || i >= kMaxSockets) return nullptr;
    for (int d = 0; d < m_pblock->NumDependents(); ++d) {
        auto* holder = dynamic_cast<CVNSimpleSubOperator*>(m_pblock->GetDependent(d));
        // A dependent may refer to the block in another role or be this item itself; only other
        // items using it as their m_pblock qualify.
        if (!holder || holder == this || holder->m_pblock != m_pblock) continue;
        // A deleted item (kept for undo) or a clipboard entry is no instance.
        ICVNDataOperator* owner = nullptr;
        holder->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&owner), kMsgQueryOwnerOperator);
        if (!owner) continue;
        // The first owned instance with a wire on input i decides. Instances whose input is
        // unwired are passed over.
        if (ReferenceTarget* source = holder->GetInputNode(i)) return source;
    }
    return nullptr;
}

void CVNSimpleSubOperator::RefuseInputNode(int i, ReferenceTarget* source, ReferenceTarget* before) {
    // Only the wiring just made goes: an unwiring whose fallback share failed
    // has nothing to give back.
    if (source && GetInputNode(i) == source) CVNSimpleSubOperator::SetInputNode(i, before);
}

// ---- random state and seeds ----

IObject* CVNSimpleSubOperator::GetCurrentState(IObject* container) {
    // Fails with null when the linker has no generator for the container.
    RandGenerator* generator = m_randLinker.GetRandGenerator(container);
    if (!generator) return nullptr;
    RegisterParticleEngineClasses();
    auto* created = static_cast<IObject*>(CreateInstance(0x200, kPFSimpleActionStateClassID));
    auto* state = dynamic_cast<PFSimpleActionState*>(created);
    if (!state) {
        // The object exists but has the wrong type, so its creation reference is given back here.
        // On success that reference goes to the caller.
        if (created) created->ReleaseIObject();
        return nullptr;
    }
    state->RandGeneratorSlot() = *generator;
    return state;
}

void CVNSimpleSubOperator::SetCurrentState(IObject* state, IObject* container) {
    auto* saved = dynamic_cast<PFSimpleActionState*>(state);
    RandGenerator* generator = m_randLinker.GetRandGenerator(container);
    // A state of another class, or a container without a generator, leaves the random sequence
    // unchanged.
    if (saved && generator) *generator = saved->RandGeneratorSlot();
}

int CVNSimpleSubOperator::NewRand() {
    int seed = CVNDrawRandomSeed();
    bool began = false;
    // A hold is opened only if none is running, so the new seed becomes either its own undo step
    // or part of the caller's. Only a hold begun here may be accepted here.
    if (!theHold.Holding()) {
        theHold.Begin();
        began = true;
    }
    SetRand(seed);
    if (began) theHold.Accept(GetString(kCoreStringNewRandomSeed));
    return seed;
}

// ---- reference-object mirror ----

void CVNSimpleSubOperator::SyncRefObjects() {
    IParamBlock2* block = m_refObjectsPBlock ? m_refObjectsPBlock : m_pblock;
    // A parameter id of -1 means that no parameter is mirrored. IsSyncRefObjects then answers
    // true, so there is nothing to refresh.
    if (m_refObjectsParamID == -1 || !block) return;
    ParamID id = static_cast<ParamID>(m_refObjectsParamID);
    m_refObjectsNodes.ZeroCount();
    if (m_refObjectsSingle) {
        // A null node is appended too, giving a list of exactly one entry, which is what
        // IsSyncRefObjects expects for a single-node parameter.
        INode* node = block->GetINode(id, 0);
        m_refObjectsNodes.Append(1, &node);
        return;
    }
    for (int i = 0; i < block->Count(id); ++i) {
        INode* node = block->GetINode(id, 0, i);
        m_refObjectsNodes.Append(1, &node);
    }
}

bool CVNSimpleSubOperator::IsSyncRefObjects() {
    IParamBlock2* block = m_refObjectsPBlock ? m_refObjectsPBlock : m_pblock;
    if (m_refObjectsParamID == -1 || !block) return true;
    ParamID id = static_cast<ParamID>(m_refObjectsParamID);
    if (m_refObjectsSingle) return m_refObjectsNodes.Count() == 1 && m_refObjectsNodes[0] == block->GetINode(id, 0);
    if (m_refObjectsNodes.Count() != block->Count(id)) return false;
    // Nodes are compared position by position, so the same nodes in a different order count as out
    // of step.
    for (int i = 0; i < m_refObjectsNodes.Count(); ++i)
        if (m_refObjectsNodes[i] != block->GetINode(id, 0, i)) return false;
    return true;
}

// ---- pull evaluation ----

CVNSimpleSubOperator::ContainerStore* CVNSimpleSubOperator::SearchStore(IObject* container) const {
    // Remembers the last store found, while a miss leaves the memory as it was. The remembered
    // pointer leads into m_stores, so code that erases an entry must reset it, as Release and the
    // destructor do.
    auto it = m_stores.find(container);
    if (it == m_stores.end()) return nullptr;
    m_lastContainer = container;
    m_lastStore = const_cast<ContainerStore*>(&it->second);
    return m_lastStore;
}

CVNSimpleSubOperator::ContainerStore& CVNSimpleSubOperator::AddStore(IObject* container) {
    // An existing entry is returned untouched, so asking twice for a container cannot lose its
    // stored objects.
    if (ContainerStore* found = SearchStore(container)) return *found;
    ContainerStore& added = m_stores[container];
    m_lastContainer = container;
    m_lastStore = &added;
    return added;
}

IObject* CVNSimpleSubOperator::outputData(IObject* container) const {
    // The four readers only look a store up. A container without one reads as null data or as not
    // valid, and no entry is made for it.
    const ContainerStore* store = FindStore(container);
    return store ? store->output : nullptr;
}
bool CVNSimpleSubOperator::validData(IObject* container) const {
    const ContainerStore* store = FindStore(container);
    return store && store->validData;
}
IObject* CVNSimpleSubOperator::filterData(IObject* container) const {
    const ContainerStore* store = FindStore(container);
    return store ? store->filter : nullptr;
}
bool CVNSimpleSubOperator::validFilter(IObject* container) const {
    const ContainerStore* store = FindStore(container);
    return store && store->validFilter;
}

bool CVNSimpleSubOperator::Init(IObject* container, Object*, INode*) {
    // Without random support there is nothing to prepare and Init succeeds; otherwise the linker's
    // result decides.
    if (SupportRand()) return m_randLinker.Init(container, GetRand());
    return true;
}

bool CVNSimpleSubOperator::Release(IObject* container) {
    if (SupportRand()) m_randLinker.Release(container);
    if (auto it = m_stores.find(container); it != m_stores.end()) {
        ReleaseSlot(it->second.output);
        ReleaseSlot(it->second.filter);
        // The remembered store may be the entry about to be erased, so it is forgotten first.
        m_lastContainer = nullptr;
        m_lastStore = nullptr;
        m_stores.erase(it);
    }
    return true;
}

// The returned object is borrowed: the reference stays with the store, and a caller that wants to
// keep the object must acquire it, as StoreCombinedFilter does.
IObject* CVNSimpleSubOperator::GetData(IObject* container, ICVNGlobalData* globals) {
    ContainerStore* store = FindStore(container);
    // A valid result may be null. It is returned as it is, so a calculation that validly gave
    // nothing is not repeated.
    if (store && store->validData) return store->output;
    // A cycle of wires leads back here while this item computes: answer what
    // is stored instead of computing again without end.
    if (m_inGetData) return store ? store->output : nullptr;
    // A stale output still stored would be overwritten by CalculateData
    // without being released; drop it first.
    if (store) ReleaseOutputSlot(*store);
    m_inGetData = true;
    {
        // The inner block ends the scope as soon as CalculateData returns, so the container's
        // spares are on offer only during that call. An item that keeps no spares passes null.
        SpareChannelScope spares(KeepsSpareOutputs() ? &StoreOf(container).spares : nullptr);
        CalculateData(container, globals);
    }
    m_inGetData = false;
    // The store is looked up again because it may have been created during the calculation, in
    // which case the pointer from the top is still null.
    IObject* output = outputData(container);
    if (!output) return nullptr;
    CVNRawDataType type = GetOutputType();
    // Only types that have a particle channel are collapsed; other outputs are returned as
    // calculated.
    if (ChannelWordOfType(type.Type()) != 0) CollapseUniformChannel(output, type);
    return output;
}

IObject* CVNSimpleSubOperator::GetFilterData(IObject* container, ICVNGlobalData* globals) {
    // Follows the same order as GetData, with its own guard flag, so computing the filter may
    // still ask this item for data and the other way round.
    if (validFilter(container)) return filterData(container);
    if (m_inGetFilter) return filterData(container);
    m_inGetFilter = true;
    CalculateFilter(container, globals);
    m_inGetFilter = false;
    IObject* filter = filterData(container);
    if (filter) CollapseUniformChannel(filter, CVNRawDataType::Bool);
    return filter;
}

void CVNSimpleSubOperator::ReleaseData(IObject* container) {
    // Only the outermost call opens a new pass. If the last pass was 7, that call makes it 8, and
    // the sources reached from it are released under 8 as well.
    if (g_releaseDepth == 0) ++g_releasePass;
    ++g_releaseDepth;
    ReleaseDataPass(container, g_releasePass);
    --g_releaseDepth;
}

void CVNSimpleSubOperator::ReleaseDataPass(IObject* container, unsigned pass) {
    // Each item is released once per pass: a diamond-shaped graph would
    // otherwise be walked once per path, and a cycle for ever.
    if (m_releasePass == pass) return;
    // The mark is set before the sources are visited; set afterwards, a cycle would come back to
    // an unmarked item and recurse.
    m_releasePass = pass;
    ContainerStore& store = StoreOf(container);
    ReleaseOutputSlot(store);
    store.validData = false;
    ReleaseSlot(store.filter);
    store.validFilter = false;
    // The walk goes through the public ReleaseData, where the depth is already above zero, so the
    // source joins the current pass.
    if (ICVNSubOperator* filter = SocketItem(0)) filter->ReleaseData(container);
    for (int i = std::min(NumInputs(), int(kMaxSockets)) - 1; i >= 0; --i)
        if (ICVNSubOperator* input = SocketItem(i + 1)) input->ReleaseData(container);
}

void CVNSimpleSubOperator::ReleaseOutputSlot(ContainerStore& store) {
    IObject*& slot = store.output;
    // An output is reused only if the slot holds the last reference and the spares issued it. An
    // object still shared elsewhere could otherwise be rewritten while another item reads it.
    if (slot && KeepsSpareOutputs() && slot->UseCount() == 1 && store.spares.WasIssued(slot)) {
        PrepareSpareOutput(slot);
        if (store.spares.Keep(slot)) {
            // The spares have taken over the slot's reference, so the slot is emptied without a
            // release. If Keep declines, the object is released in the ordinary way below.
            slot = nullptr;
            return;
        }
    }
    ReleaseSlot(slot);
}

// Drops the results of every container but leaves the wired sources alone, unlike ReleaseData. The
// entries themselves stay, so the remembered store pointer remains usable. The answer tells
// whether there was anything to drop.
bool CVNSimpleSubOperator::InvalidateData() {
    bool released = false;
    for (auto& [container, store] : m_stores) {
        if (store.output || store.filter) released = true;
        ReleaseSlot(store.output);
        store.validData = false;
        ReleaseSlot(store.filter);
        store.validFilter = false;
    }
    return released;
}

namespace {

// Null tells the caller that the object cannot be read as a Bool channel.
IParticleChannelBoolR* BoolReadOf(IObject* object) {
    return ChannelPart<IParticleChannelBoolR>(object, ParticleReadID(kBoolChannelWord));
}

// A filter that lets no particle pass: one global false value.
IObject* MakeClosedFilter() {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kBoolChannelClassWord));
    auto* write = ChannelPart<IParticleChannelBoolW>(channel, ParticleWriteID(kBoolChannelWord));
    // Without the write interface the value cannot be set, so the channel is released and null
    // returned. Otherwise the creation reference passes to the caller, who puts it in a store.
    if (!write) {
        if (channel) channel->ReleaseIObject();
        return nullptr;
    }
    write->SetValue(false);
    return channel;
}

}  // namespace

bool CVNSimpleSubOperator::CalculateFilter(IObject* container, ICVNGlobalData* globals) {
    if (filterData(container)) HostAssert(kSourceName, 1000);
    if (validFilter(container)) HostAssert(kSourceName, 1001);
    // The paths below assign to the slot without releasing what it held, so it has to be empty
    // before them.
    ReleaseSlot(_filterData(container));

    std::vector<IObject*> sources;
    if (ICVNSubOperator* filterItem = SocketItem(0)) {
        // The filter item is asked for its data, which is itself the selection. The inputs are
        // asked for the filter they worked under, so restrictions from upstream carry down to this
        // item.
        IObject* data = filterItem->GetData(container, globals);
        if (!BoolReadOf(data)) {
            // A wired filter that gives no selection lets no particle pass,
            // whatever filters the inputs bring.
            _filterData(container) = MakeClosedFilter();
            _validFilter(container) = true;
            return true;
        }
        sources.push_back(data);
    }
    for (int i = 0, n = std::min(NumInputs(), int(kMaxSockets)); i < n; ++i) {
        ICVNSubOperator* input = SocketItem(i + 1);
        if (!input) continue;
        IObject* data = input->GetFilterData(container, globals);
        // An input without a filter adds no restriction. The list holds borrowed pointers; a
        // reference is taken only when one of them is shared.
        if (data && BoolReadOf(data)) sources.push_back(data);
    }
    return StoreCombinedFilter(container, sources);
}

bool CVNSimpleSubOperator::StoreCombinedFilter(IObject* container, const std::vector<IObject*>& sources) {
    // Sharing takes a second reference for this item's slot, so the source and this item can each
    // release their own.
    auto share = [&](IObject* source) {
        source->AcquireIObject();
        _filterData(container) = source;
    };
    bool result = true;
    bool allGlobal = true;
    // With no sources this stays true but has no effect: none of the branches runs, and the filter
    // is stored as null and valid, which downstream items read as no restriction.
    for (IObject* source : sources) allGlobal = allGlobal && BoolReadOf(source)->IsGlobal();

    if (sources.size() == 1) {
        share(sources[0]);
    } else if (sources.size() > 1 && allGlobal) {
        // For global values the and needs no new channel. The last source stands for all when
        // every one is true; otherwise a false one is chosen. True, false, true shares the second.
        IObject* chosen = sources.back();
        for (IObject* source : sources)
            if (!BoolReadOf(source)->GetValue()) chosen = source;
        share(chosen);
    } else if (sources.size() > 1) {
        auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
        // Without a particle count, or with a count of zero, no channel is made and the closed
        // filter at the end is stored.
        int count = amount ? amount->Count() : 0;
        IObject* channel = nullptr;
        IParticleChannelBoolW* write = nullptr;
        if (count > 0) {
            channel = CreateParticleChannel(ParticleChannelClassID(kBoolChannelClassWord));
            write = ChannelPart<IParticleChannelBoolW>(channel, ParticleWriteID(kBoolChannelWord));
            auto* amountW = ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE);
            // The size must be set before the writable values are fetched, as the span covers the
            // particles the channel has at that time.
            if (!write || !amountW || !amountW->SetCount(count)) {
                if (channel) channel->ReleaseIObject();
                channel = nullptr;
            }
        }
        if (channel) {
            // Combine source by source over whole spans: a global false source
            // settles every particle at once; a global true one changes nothing.
            std::span<bool> values = write->GetWritableValues();
            // True is the neutral start for an and: each source can only take particles away.
            std::fill(values.begin(), values.end(), true);
            for (IObject* source : sources) {
                IParticleChannelBoolR* read = BoolReadOf(source);
                if (read->IsGlobal()) {
                    if (!read->GetValue()) std::fill(values.begin(), values.end(), false);
                    continue;
                }
                std::span<const bool> in = read->GetValues();
                // Lengths may differ, so only the common part is combined. With 5 particles and a
                // source of 3 values, entries 0 to 2 are combined and 3 and 4 become false.
                std::size_t n = std::min(in.size(), values.size());
                // A bitwise and of the 0/1 bytes: no branch per particle, so
                // the loop runs over whole vectors, a large container's on
                // every thread.
                bool* out = values.data();
                const bool* pass = in.data();
                // Each index is written by one range only, so the ranges need no locking.
                zava::ParallelFor(n, [&](std::size_t begin, std::size_t end) {
                    for (std::size_t j = begin; j < end; ++j) out[j] = out[j] & pass[j];
                });
                // Particles the source does not cover read as not passing.
                for (std::size_t j = n; j < values.size(); ++j) values[j] = false;
            }
            // One counting pass settles whether the result is uniform (a
            // whole-number sum: the order of the ranges cannot change it).
            std::atomic<std::size_t> passing{0};
            const bool* combined = values.data();
            // Each range counts into a local sum and touches the shared counter once, which keeps
            // the threads from contending for every particle.
            zava::ParallelFor(values.size(), [&](std::size_t begin, std::size_t end) {
                std::size_t own = 0;
                for (std::size_t j = begin; j < end; ++j) own += combined[j];
                passing.fetch_add(own, std::memory_order_relaxed);
            });
            // A uniform result becomes one global value. Of 5 particles, 5 passing stores true and
            // 0 stores false; 3 passing keeps the values per particle.
            if (passing == values.size())
                write->SetValue(true);
            else if (passing == 0)
                write->SetValue(false);
            // The creation reference moves into the slot, so nothing is acquired here.
            _filterData(container) = channel;
        } else {
            // The combination failed: no particle may pass rather than all.
            _filterData(container) = MakeClosedFilter();
            result = false;
        }
    }
    // Set on failure too, so the closed filter is kept until the next release instead of being
    // computed again at each request. The failure shows only in the return value.
    _validFilter(container) = true;
    return result;
}
