// Test fixtures of the core library: a small sub-operator class with
// configurable sockets, types and output, a listener that records the
// messages an item sends, a data operator double that owns sub-operators, and
// helpers that make particle channels and containers.
//
// Everything runs on the real host substitute: blocks, references, the hold,
// AppData and particle channels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNDataOutput.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"

// Lets a test build a small graph of sub-operators and watch how data and messages move through
// it. A request for data reaches CalculateData, which first asks the connected inputs for theirs
// and then stores whatever the test's make function returns; the counters show how often that work
// was done. Messages travel the other way, from an item to the objects that reference it: the
// listener keeps a list of them, while the data operator answers the owner query and ends it
// there. References made or dropped here change under a HoldSuspendGuard, so wiring leaves no undo
// records. Objects handed to Owned are taken apart together at the end of its scope.
constexpr Class_ID kTestSubOpClassID(0x7e570001, 0x5e570001);

// Block descriptors: "Parameters" with one integer, "Inputs" with the filter
// socket and sixteen input sockets.
inline ParamBlockDesc2& TestParamsDesc() {
    // The first p_end closes the options of the parameter, the second closes the parameter list.
    static ParamBlockDesc2 desc(0, "Parameters", 0, nullptr, 0, 0, "Value", TYPE_INT, 0, 0, p_end, p_end);
    return desc;
}
inline ParamBlockDesc2& TestInputsDesc() {
    // Built once, on the first call, and deliberately reached through a pointer: the descriptor is
    // not destroyed at exit, so blocks that outlive other statics can still use it.
    static ParamBlockDesc2* desc = [] {
        auto* d = new ParamBlockDesc2(1, "Inputs", 0, nullptr, 0, 0, "Filter", TYPE_REFTARG, 0, 0, p_end, p_end);
        // Id 0 is the filter, so the inputs take ids 1 to 16. The count must agree with MaxInputs
        // and with the size of inputTypes in TestSubOp.
        for (int i = 1; i <= 16; ++i) d->AddParam(ParamID(i), "Input", TYPE_REFTARG, 0, 0, p_end);
        return d;
    }();
    return *desc;
}

class TestSubOp;
class TestSubOpDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    // Defined after TestSubOp, because creating one needs the complete class.
    void* Create(BOOL) override;
    const TCHAR* ClassName() override { return "TestSubOp"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return kTestSubOpClassID; }
    const TCHAR* Category() override { return "Test"; }
};
inline TestSubOpDesc& TheTestSubOpDesc() {
    static TestSubOpDesc desc;
    return desc;
}

// A sub-operator whose sockets, types and output are set by the test.
class TestSubOp : public CVNSimpleSubOperator {
public:
    // Makes reference 0 the parameter block and reference 1 the inputs block. Passing sharedParams
    // puts two sub-operators on one parameter block, while the inputs block is always the object's
    // own. The number of inputs must lie between 0 and 16.
    explicit TestSubOp(int inputs = 2, IParamBlock2* sharedParams = nullptr) : numInputs(inputs) {
        HoldSuspendGuard guard;
        ReplaceReference(0, sharedParams ? sharedParams : CreateParameterBlock2(&TestParamsDesc(), this));
        ReplaceReference(1, CreateParameterBlock2(&TestInputsDesc(), this));
        // All sixteen types exist whatever the number of inputs, so a test may raise numInputs
        // later. With the default of 2, entries 0 and 1 become Real and entries 2 to 15 stay
        // Undef.
        inputTypes.assign(16, CVNRawDataType::Undef);
        for (int i = 0; i < inputs; ++i) inputTypes[i] = CVNRawDataType::Real;
    }
    // Reports the deletion through a flag of the test, which must outlive this object.
    ~TestSubOp() override {
        if (destroyed) *destroyed = true;
    }

    ClassDesc* GetClassDesc() override { return &TheTestSubOpDesc(); }
    Class_ID ClassID() override { return kTestSubOpClassID; }
    const char* GetDefaultName() override { return "Test"; }
    int NumInputs() override { return numInputs; }
    int MaxInputs() override { return 16; }
    CVNRawDataType GetInputType(int i) override {
        // The bound is the size of the table, not numInputs: with two inputs, index 5 still
        // answers its stored entry, and only indices below 0 or above 15 fall back to Undef.
        return i >= 0 && i < 16 ? inputTypes[static_cast<std::size_t>(i)] : CVNRawDataType::Undef;
    }
    CVNRawDataType GetOutputType() override { return outputType; }
    bool CanFlip() override { return canFlip; }
    bool GetDynamicName(CStr& name, bool& extra) override {
        extra = false;
        // On refusal the name stays as the caller passed it; extra has been cleared in both cases.
        if (!hasDynamicName) return false;
        name = "Dynamic";
        return true;
    }
    bool SupportRand() override { return supportRand; }
    int GetRand() override { return seed; }
    void SetRand(int s) override {
        seed = s;
        // The value also goes into parameter 0, so a change can be seen in the block. GetRand
        // answers from seed, so another sub-operator sharing this block sees the new parameter but
        // keeps its own seed.
        if (m_pblock) m_pblock->SetValue(0, 0, s);
    }

    // Pulls the inputs first, so their data is ready before make runs. Empty sockets and nodes
    // that do not answer the sub-operator interface are skipped. The result is true whether or not
    // anything was stored.
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override {
        ++calculations;
        for (int i = 0; i < NumInputs(); ++i)
            if (auto* in = static_cast<ICVNSubOperator*>(
                    GetInputNode(i) ? GetInputNode(i)->GetInterface(CVNSUBOPERATOR_INTERFACE) : nullptr))
                in->GetData(container, globals);
        if (make) {
            // The slot is a reference into the store for this container, so assigning to it
            // replaces the stored output. The old object is released before make is called; make
            // must therefore not read this sub-operator's own stored output.
            IObject*& slot = _outputData(container);
            if (slot) slot->ReleaseIObject();
            slot = make(container);
        }
        // With setsValid off the flag is not cleared, only left as it was, which lets a test play
        // a calculation that does not validate its result.
        if (setsValid) _validData(container) = true;
        return true;
    }
    bool CalculateFilter(IObject* container, ICVNGlobalData* globals) override {
        // Counts the call and leaves the work to the base class, so the real filter logic is what
        // gets tested.
        ++filterCalculations;
        return CVNSimpleSubOperator::CalculateFilter(container, globals);
    }

    // Test access to the stores.
    IObject* StoredOutput(IObject* c) const { return outputData(c); }
    bool StoredValid(IObject* c) const { return validData(c); }
    IObject* StoredFilter(IObject* c) const { return filterData(c); }
    bool StoredFilterValid(IObject* c) const { return validFilter(c); }
    std::size_t StoreEntries() const { return Stores().size(); }

    int numInputs;
    // Keep sixteen entries when changing this, since GetInputType reads any index up to 15.
    std::vector<CVNRawDataType> inputTypes;
    CVNRawDataType outputType = CVNRawDataType::Real;
    bool canFlip = true;
    bool hasDynamicName = false;
    bool supportRand = false;
    int seed = 0;
    bool setsValid = true;
    // Gets the container and returns a new object whose reference passes to the store, which
    // releases it at the next calculation that makes one. When empty, the stored output is not
    // touched.
    std::function<IObject*(IObject*)> make;
    int calculations = 0;
    int filterCalculations = 0;
    bool* destroyed = nullptr;
};

// The cast fixes which base the untyped pointer refers to; the receiver has to cast back to
// ReferenceTarget, as another base may lie at a different address.
inline void* TestSubOpDesc::Create(BOOL) { return static_cast<ReferenceTarget*>(new TestSubOp); }

// An output sub-operator: answers ICVNDataOutput.
class TestOutputSubOp : public TestSubOp, public ICVNDataOutput {
public:
    using TestSubOp::TestSubOp;
    BaseInterface* GetInterface(Interface_ID id) override {
        // The cast moves the pointer to the ICVNDataOutput base, which does not start where the
        // TestSubOp part does. Other ids go on to TestSubOp.
        if (id == CVNDATAOUTPUT_INTERFACE) return static_cast<ICVNDataOutput*>(this);
        return TestSubOp::GetInterface(id);
    }
    using TestSubOp::GetInterface;
    FPInterfaceDesc* GetDescByID(Interface_ID) override { return FPInterface::EmptyDesc(); }
    int GetProceedType() override { return 1; }
    bool IsHistoryDependent() override { return false; }
    int GetExecutionOrder() override { return 1; }
    // Accepts the order without keeping it: GetExecutionOrder still answers 1 afterwards, and the
    // priority pair behaves the same way.
    bool SetExecutionOrder(int) override { return true; }
    bool ChangesAmount() override { return false; }
    int GetPriorityOrder() override { return 1; }
    bool SetPriorityOrder(int) override { return true; }
    bool WriteData(IObject*, ICVNGlobalData*) override { return true; }
    bool GetChannelMask(int&, int&) override { return false; }
    // Overrides the configurable answer of TestSubOp, so setting canFlip has no effect on an
    // output.
    bool CanFlip() override { return false; }
};

// Records the messages a target sends to its dependents.
class MessageListener : public ReferenceMaker {
public:
    explicit MessageListener(ReferenceTarget* target) {
        HoldSuspendGuard guard;
        // The parameter hides the field of the same name; the field itself is filled through
        // SetReference.
        ReplaceReference(0, target, FALSE);
    }
    // The reference is dropped here, while this class's NumRefs, GetReference and SetReference are
    // still in force; in a base destructor the virtual calls would no longer reach them.
    ~MessageListener() override {
        HoldSuspendGuard guard;
        DeleteAllRefsFromMe();
    }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? target : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0) target = t;
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID& part, RefMessage message) override {
        heard.push_back(message);
        // For this query the part argument carries the address of a bool. It is written only to
        // say yes, so otherwise the asker's initial value stands.
        if (message == kMsgQueryAnyActive && answerAnyActive) *reinterpret_cast<bool*>(part) = true;
        return REF_SUCCEED;
    }
    int Count(RefMessage m) const { return int(std::count(heard.begin(), heard.end(), m)); }
    // Keeps the messages from 71800 to 71899 in the order heard, repeats included. Having heard
    // 71800, 71900 and 71800 again, it returns 71800 twice.
    std::vector<RefMessage> OwnMessages() const {
        std::vector<RefMessage> own;
        for (RefMessage m : heard)
            if (m >= 71800 && m < 71900) own.push_back(m);
        return own;
    }
    ReferenceTarget* target = nullptr;
    std::vector<RefMessage> heard;
    bool answerAnyActive = false;
};

// A data operator double: references its sub-operators (so that it hears
// their messages) and answers the owner query. Only the list operations are
// real; the rest answer neutral values.
class TestDataOperator : public ReferenceTarget, public ICVNDataOperator {
public:
    ~TestDataOperator() override {
        HoldSuspendGuard guard;
        DeleteAllRefsFromMe();
    }
    using ReferenceTarget::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == CVNDATAOPERATOR_INTERFACE) return static_cast<ICVNDataOperator*>(this);
        return ReferenceTarget::GetInterface(id);
    }
    int NumRefs() override { return int(items.size()); }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? items[std::size_t(i)] : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        // Clearing a reference leaves a null entry, so the list does not shrink and later items
        // keep their indices.
        if (i >= 0 && i < NumRefs()) items[std::size_t(i)] = t;
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID& part, RefMessage message) override {
        // The asker passes the address of an ICVNDataOperator pointer in part. REF_STOP ends the
        // query at the first owner that answers.
        if (message == kMsgQueryOwnerOperator) {
            *reinterpret_cast<ICVNDataOperator**>(part) = this;
            return REF_STOP;
        }
        return REF_SUCCEED;
    }
    void Add(ReferenceTarget* item) {
        HoldSuspendGuard guard;
        // The empty slot has to exist first, because SetReference ignores an index outside the
        // list. With two items present, the list grows to three and the new item becomes reference
        // 2. Adding an item again gives it a second slot.
        items.push_back(nullptr);
        ReplaceReference(NumRefs() - 1, item, FALSE);
    }

    void NotifyStructureChanged(CStr&) override {}
    bool IsIcon() override { return icon; }
    bool IsTest() override { return test; }
    bool IsPreset() override { return false; }
    void MakeUniqueSubOperatorName(CStr&) override {}
    void MakeUniqueGroupName(CStr&) override {}
    int GetPDViewOriginX() override { return 0; }
    int GetPDViewOriginY() override { return 0; }
    int GetPDViewWidth() override { return 0; }
    int GetPDViewHeight() override { return 0; }
    int GetPDViewDivider() override { return 0; }
    bool GetPDViewShowDepot() override { return false; }
    int GetPDViewDescriptionType() override { return 0; }
    bool GetPDViewShowParameters() override { return false; }
    void SetPDViewOriginX(int) override {}
    void SetPDViewOriginY(int) override {}
    void SetPDViewWidth(int) override {}
    void SetPDViewHeight(int) override {}
    void SetPDViewDivider(int) override {}
    void SetPDViewShowDepot(bool) override {}
    void SetPDViewDescriptionType(int) override {}
    void SetPDViewShowParameters(bool) override {}
    bool GetNewItemLocation(int&, int&) override { return false; }
    void HoldRedrawOnUndo() override {}
    void HoldRedrawOnRedo() override {}
    int GetPDViewScrollX() override { return 0; }
    int GetPDViewScrollY() override { return 0; }
    void SetPDViewScrollX(int) override {}
    void SetPDViewScrollY(int) override {}
    void SetPDViewScroll(int, int) override {}
    float GetPDViewZoom() override { return 1.0f; }
    void SetPDViewZoom(float) override {}
    bool GetUseDynamicNamesForNew() override { return true; }
    void SetUseDynamicNamesForNew(bool) override {}
    bool GetAutoUpdateOnDataViewClose() override { return true; }
    void SetAutoUpdateOnDataViewClose(bool) override {}
    void UpdateDepotDescription() override {}
    void RemoveParameterRollouts() override {}
    void SuspendRolloutUpdate() override {}
    void ResumeRolloutUpdate() override {}
    void EnsureDeleteCatcher() override {}
    void DisableDeleteCatcher() override {}
    void EnableDeleteCatcher() override {}
    void AutoUpdateOnDataViewClose() override {}
    void CloseItemDialogs() override {}
    bool IsOutputOrderListValid() override { return false; }
    void SetOutputOrderListValid() override {}
    // Counts cleared slots too, so GetSubOperator may answer null for an index within this count.
    int NumSubOperators() override { return NumRefs(); }
    ReferenceTarget* GetSubOperator(int i) override { return GetReference(i); }
    bool HasSubOperator(ReferenceTarget* t) override { return std::find(items.begin(), items.end(), t) != items.end(); }
    bool AddSubOperator(ReferenceTarget* t) override {
        Add(t);
        return true;
    }
    bool RemoveSubOperator(ReferenceTarget*) override { return false; }
    int NumSelectedSubOperators() override { return 0; }
    ReferenceTarget* GetSelectedSubOperator(int) override { return nullptr; }
    bool SetSubOperatorSelected(ReferenceTarget*, bool) override { return false; }
    void OpenExposeDialog(ReferenceTarget*) override {}
    int NumGroups() override { return 0; }
    ReferenceTarget* GetGroup(int) override { return nullptr; }
    bool HasGroup(ReferenceTarget*) override { return false; }
    bool AddGroup(ReferenceTarget*) override { return false; }
    bool RemoveGroup(ReferenceTarget*) override { return false; }
    HBITMAP GetDepotBitmap() override { return nullptr; }
    bool CanPaste() override { return false; }
    bool HasCloneCopy() override { return false; }
    bool Copy(ReferenceTarget*, bool) override { return true; }
    bool HasSelection() override { return false; }
    bool Paste(bool, int, int) override { return true; }
    bool PasteAtFreeLocation(bool) override { return false; }
    bool SelectAll() override { return true; }
    bool SelectOutputs() override { return true; }
    bool SelectNone() override { return true; }
    bool IsSelectionInstanced() override { return false; }
    bool CanGroup() override { return false; }
    bool GetTightenState(bool&) override { return false; }
    bool GetTransparentState(bool&) override { return false; }
    bool CanAttach() override { return false; }
    bool CanDetach() override { return false; }
    void SetTighten(bool) override {}
    void SetTransparent(bool) override {}
    void ActivateActionTable() override {}
    void DeactivateActionTable() override {}
    bool SaveDataViewPreferences() override { return false; }
    bool AdoptSelectedOutputType(ReferenceTarget*) override { return false; }
    bool DoMakeCloneCopy(ReferenceTarget* item, bool) override {
        // Only notes the request for the test to check; nothing is copied.
        lastCloneItem = item;
        ++cloneCalls;
        return true;
    }
    bool DoPasteClone(bool, int dx, int dy) override {
        lastPaste = {dx, dy};
        return true;
    }

    std::vector<ReferenceTarget*> items;
    bool icon = false;
    bool test = false;
    ReferenceTarget* lastCloneItem = nullptr;
    int cloneCalls = 0;
    std::pair<int, int> lastPaste{0, 0};
};

// ---- particle channels ----

template <class T>
IObject* MakeChannel(ULONG classWord, ULONG word, const std::vector<T>& values) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(classWord));
    // The class word picks the kind of channel, the other word its value interface; T must be the
    // value type that this interface really has.
    auto* amount = ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE);
    auto* write = ChannelPart<IParticleChannelValueW<T>>(channel, ParticleWriteID(word));
    // Without one of the parts the channel comes back unfilled, and the caller still has to
    // release it.
    if (!amount || !write) return channel;
    // The count comes first, since the writable span has to cover as many values as are copied
    // into it.
    amount->SetCount(int(values.size()));
    std::span<T> out = write->GetWritableValues();
    std::copy(values.begin(), values.end(), out.begin());
    return channel;
}
inline IObject* MakeBools(const std::vector<bool>& values) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kBoolChannelClassWord));
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(int(values.size()));
    auto* write = ChannelPart<IParticleChannelBoolW>(channel, ParticleWriteID(kBoolChannelWord));
    // A vector of bool packs its elements and has no plain array to copy from, so the values are
    // set one by one.
    for (std::size_t i = 0; i < values.size(); ++i) write->SetValue(int(i), bool(values[i]));
    return channel;
}
inline IObject* MakeGlobalBool(bool value, int count) {
    IObject* channel = MakeBools(std::vector<bool>(std::size_t(count), value));
    // First come count equal values, then the overload without a particle index sets the value
    // once more. For true and 3, MakeBools receives three trues. The count must not be negative.
    ChannelPart<IParticleChannelBoolW>(channel, ParticleWriteID(kBoolChannelWord))->SetValue(value);
    return channel;
}
template <class T>
IParticleChannelValueR<T>* ReadOf(IObject* channel, ULONG word) {
    return ChannelPart<IParticleChannelValueR<T>>(channel, ParticleReadID(word));
}

// A container with n particles, released at the end of the scope.
struct TestContainer {
    // Holds the one reference that creation gives. Do not copy this struct: the copy would release
    // the same container again.
    explicit TestContainer(int n) : container(CreateParticleContainer()) { container->SetCount(n); }
    ~TestContainer() { container->ReleaseIObject(); }
    // Lets a test pass the object itself wherever a container is expected; the pointer is good
    // only while this object lives.
    operator IObject*() const { return container; }
    ParticleContainer* container;
};

// Deletes the test's objects at its end, without undo. Each object is kept
// alive while the wiring between them is taken down (a target that loses its
// last dependent would otherwise delete itself under the others' feet).
struct Owned {
    ~Owned() {
        HoldSuspendGuard guard;
        // The three loops must stay separate. If one item references another, the first loop cuts
        // that link and the second cuts links from outside, such as a listener's. Only when no
        // object is wired to another does the last loop give up the hold on each.
        for (ReferenceTarget* object : objects) object->DeleteAllRefsFromMe();
        for (ReferenceTarget* object : objects) object->DeleteAllRefsToMe();
        for (ReferenceTarget* object : objects) object->ReleaseKeepAlive();
    }
    template <class T>
    T* operator()(T* object) {
        objects.push_back(object);
        // The hold begins at registration, so an object survives any rewiring during the test. The
        // pointer must not be null; it is returned unchanged so that a new expression can be
        // wrapped in place.
        object->KeepAlive();
        return object;
    }
    std::vector<ReferenceTarget*> objects;
};
