// CVNSimpleSubOperator: the base class of every sub-operator.
//
// A sub-operator is a host reference target that is at the same time its own
// evaluation interface (ICVNSubOperator), its Data View item (IPDViewItem) and
// its exposure interface (ICVNDataExposure). It holds two parameter blocks:
// reference 0 "Parameters" (its settings) and reference 1 "Inputs" (parameter
// 0 the filter socket, parameter i + 1 input socket i, each a reference to the
// upstream sub-operator).
//
// Evaluation is lazy and per particle container: GetData answers the cached
// output of a container or lets the class's CalculateData compute it, pulling
// its inputs through their GetData. Outputs whose particles all hold one value
// are collapsed into one global value. ReleaseData clears a container's cache
// here and upstream, each item once per pass, and wire cycles (which only a
// damaged file can make) end the walk instead of recursing without bound.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/CVNMessages.h"
#include "core/CVNRawDataType.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNSubOperator.h"
#include "core/IPDViewItem.h"
#include "core/OutputChannelSpares.h"
#include "host/base/Tab.h"
#include "host/object/ReferenceTarget.h"
#include "host/particles/RandObjLinker.h"

class ClassDesc;
class IParamBlock2;
class IParamMap2;
class INode;

// The super class of every sub-operator and Data View group: the graph's
// reference lists hold only objects of it.
constexpr SClass_ID kSubOperatorSuperClassID = 0x200;

class CVNSimpleSubOperator : public ReferenceTarget,
                             public ICVNSubOperator,
                             public IPDViewItem,
                             public ICVNDataExposure {
public:
    CVNSimpleSubOperator();
    ~CVNSimpleSubOperator() override;

    // ---- host reference target ----
    using ReferenceTarget::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override;
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;
    void GetClassName(TSTR& s) override { (void)s; }
    SClass_ID SuperClassID() override { return kSubOperatorSuperClassID; }
    Class_ID ClassID() override { return Class_ID(0, 0); }
    void DeleteThis() override { delete this; }
    int NumSubs() override { return 2; }
    Animatable* SubAnim(int i) override;
    TSTR SubAnimName(int i) override;
    int SubNumToRefNum(int subNum) override {
        (void)subNum;
        return -1;
    }
    int RenderBegin(TimeValue t, ULONG flags) override;
    int RenderEnd(TimeValue t) override;
    BOOL IsAnimated() override;
    int NumParamBlocks() override { return 2; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    BOOL SelectSubAnim(int subNum) override {
        (void)subNum;
        return FALSE;
    }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    int HasSubElements(int type) override { return type == 1 ? NumSubs() : 0; }

    // ---- virtual operations of the base, in order ----
    virtual int NewRand();
    virtual void RemoveShowDataDlg(HWND dialog);
    virtual void UpdateShowData(TimeValue t, HWND dialog);
    virtual ClassDesc* GetClassDesc() = 0;
    // Computes the output for the container: pulls inputs through their
    // GetData/GetFilterData, stores the result with _outputData (holding one
    // reference) and sets _validData.
    virtual bool CalculateData(IObject* container, ICVNGlobalData* globals) = 0;
    // The default filter combination (see the source file).
    virtual bool CalculateFilter(IObject* container, ICVNGlobalData* globals);
    virtual bool IsValid();

    // ---- ICVNSubOperator ----
    bool Init(IObject* container, Object* particleSystem, INode* systemNode) override;
    bool Release(IObject* container) override;
    IObject* GetData(IObject* container, ICVNGlobalData* globals) override;
    IObject* GetFilterData(IObject* container, ICVNGlobalData* globals) override;
    void ReleaseData(IObject* container) override;
    IObject* GetCurrentState(IObject* container) override;
    void SetCurrentState(IObject* state, IObject* container) override;

    // ---- IPDViewItem defaults ----
    int NumPDViewParamBlocks() override { return 1; }
    IParamBlock2* GetPDViewParamBlock(int i) override;
    bool IsInstanced() override;
    ReferenceTarget* GetFilterNode() override;
    void SetFilterNode(ReferenceTarget* source) override;
    ReferenceTarget* GetInputNode(int i) override;
    void SetInputNode(int i, ReferenceTarget* source) override;
    ReferenceTarget* GetSelfNode() override { return this; }
    HWND ShowData(HWND parent, long x, long y) override;
    void RemoveShowDataDlgs() override;

    // ---- ICVNDataExposure defaults ----
    void SetPresetSaveMode(bool on) override { m_presetSaveMode = on; }
    void UpdateShowData(TimeValue t) override;

    // ---- non-virtual ----
    void RefreshUI(WPARAM command, IParamMap2* map = nullptr) const;
    void RefreshUI(WPARAM command, int blockIndex);
    void UpdatePViewUI(ParamID id) const;
    void UpdatePViewUI(ParamID id, int blockIndex);
    void InvalidateValid() { m_validity = kValidityUndetermined; }
    void VerifyValidity();
    RefResult VerifyIfInstance(PartID& part);
    // The source that another holder of this item's parameter block (an
    // instance of it in an operator's graph) wires to input socket i, or
    // null. Parameters an E socket shares live in the shared block: they go
    // on sharing while any holder still wires the socket.
    ReferenceTarget* InstanceInputNode(int i);
    // Socket i was just wired to `source` (from `before`), but the values it
    // was to share refused it (an integer a controller cannot hold, refused
    // with words): the socket goes back to what it was, in the same undo
    // step, so that no wire is drawn that does not follow.
    void RefuseInputNode(int i, ReferenceTarget* source, ReferenceTarget* before);
    void SetRefObjectsPBlock(IParamBlock2* block) { m_refObjectsPBlock = block; }
    void SetRefObjectsParamID(int id) { m_refObjectsParamID = id; }
    void SetRefObjectsSingle(bool single) { m_refObjectsSingle = single; }
    void SyncRefObjects();
    bool IsSyncRefObjects();
    // Releases every stored output and filter; true when one was released.
    bool InvalidateData();
    // The text of the Show Data window for time t (see CVNShowData.cpp):
    // false when there is nothing to show.
    bool BuildShowDataText(TimeValue t, CStr& text);

    static constexpr int kValidityUndetermined = 0;
    static constexpr int kValidityInvalid = 1;
    static constexpr int kValidityValid = 2;

    IParamBlock2* m_pblock = nullptr;
    IParamBlock2* m_inputsPBlock = nullptr;
    RandObjLinker m_randLinker;
    HBITMAP m_activeIcon = nullptr;
    HBITMAP m_inactiveIcon = nullptr;
    HBITMAP m_invalidIcon = nullptr;
    bool m_inRender = false;
    Tab<INode*> m_refObjectsNodes;
    IParamBlock2* m_refObjectsPBlock = nullptr;
    int m_refObjectsParamID = -1;
    bool m_refObjectsSingle = false;
    Tab<HWND> m_showDataDlgs;
    Tab<HWND> m_showDataWnds;
    int m_validity = kValidityUndetermined;
    bool m_presetSaveMode = false;

protected:
    // Read accessors: never add entries.
    IObject* outputData(IObject* container) const;
    bool validData(IObject* container) const;
    IObject* filterData(IObject* container) const;
    bool validFilter(IObject* container) const;
    // Write accessors: the container's cell, added (null or false) when absent.
    IObject*& _outputData(IObject* container) { return StoreOf(container).output; }
    bool& _validData(IObject* container) { return StoreOf(container).validData; }
    IObject*& _filterData(IObject* container) { return StoreOf(container).filter; }
    bool& _validFilter(IObject* container) { return StoreOf(container).validFilter; }

    // What the item keeps for one container between its evaluations: the
    // output and the filter it computed, each with whether it is current,
    // and the output channels it keeps for its next steps.
    struct ContainerStore {
        IObject* output = nullptr;
        bool validData = false;
        IObject* filter = nullptr;
        bool validFilter = false;
        OutputChannelSpares spares;
    };
    // The container's store, or null (adds nothing); the one asked last is
    // answered without a search, as one step asks for it many times.
    ContainerStore* FindStore(IObject* container) const {
        return m_lastStore && container == m_lastContainer ? m_lastStore : SearchStore(container);
    }
    // The container's store, added empty when absent.
    ContainerStore& StoreOf(IObject* container) {
        return m_lastStore && container == m_lastContainer ? *m_lastStore : AddStore(container);
    }
    // Every container's store, by container.
    const std::map<IObject*, ContainerStore>& Stores() const { return m_stores; }

    // Stores the AND of the Bool channels as the container's filter: one
    // source is shared, global sources pick the first false one, otherwise a
    // new channel holds the per-particle AND (made global when uniform). A
    // combination that cannot be built stores a filter that passes nothing
    // and answers false. No source stores no filter. Marks the filter valid.
    bool StoreCombinedFilter(IObject* container, const std::vector<IObject*>& sources);

    // Whether this item keeps the output channels its evaluation made through
    // NewStepChannel for its next steps (see OutputChannelSpares). Only an
    // output nobody else holds any more is kept.
    virtual bool KeepsSpareOutputs() const { return false; }
    // Readies a kept output for its time as a spare, e.g. lets go of values
    // it shares with a container's channel.
    virtual void PrepareSpareOutput(IObject* channel) { (void)channel; }


private:
    // Releases this item's cache for the container and walks upstream,
    // visiting each item once per pass.
    void ReleaseDataPass(IObject* container, unsigned pass);
    // Clears the store's output: the channel goes to the spares of an item
    // that keeps them, or is released.
    void ReleaseOutputSlot(ContainerStore& store);
    ContainerStore* SearchStore(IObject* container) const;
    ContainerStore& AddStore(IObject* container);
    std::map<IObject*, ContainerStore> m_stores;
    mutable IObject* m_lastContainer = nullptr;
    mutable ContainerStore* m_lastStore = nullptr;
    // Socket param (0 the filter, i + 1 input i) of the inputs block, read
    // through the cache below.
    ReferenceTarget* SocketSource(int param);
    // The same source's evaluation interface (null for none).
    ICVNSubOperator* SocketItem(int param);
    void ReadSocket(int param);
    // What the sockets held at m_socketRevision of m_socketBlock; bit p of
    // m_socketsRead marks m_socketSources[p] as read.
    IParamBlock2* m_socketBlock = nullptr;
    std::uint64_t m_socketRevision = 0;
    std::uint32_t m_socketsRead = 0;
    ReferenceTarget* m_socketSources[kMaxSockets + 1] = {};
    ICVNSubOperator* m_socketItems[kMaxSockets + 1] = {};
    // Guards against wire cycles: set while this item computes or walks.
    bool m_inGetData = false;
    bool m_inGetFilter = false;
    unsigned m_releasePass = 0;
};
