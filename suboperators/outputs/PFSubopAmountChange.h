// Amount Change: the output that changes how many particles a container
// holds. Delete mode removes the particles its Boolean input marks; Spawn
// mode turns every particle into as many as its integer input says (0
// removes it, 1 keeps it, more adds copies right behind it), gives the copies
// new birth indexes, and can record the spawning into up to ten custom data
// channels of Output New items (parent and spawn flags, ids and counts).
//
// A spawn that would take the particle system past its particle limit
// changes nothing at all. The records of one particle refer to birth indexes,
// which stay valid across steps and events.
#pragma once

#include <span>

#include "suboperators/outputs/PFSubopOutputBase.h"

namespace SubOperators {

enum AmountChangeParam : ParamID {
    kACParamType = 0,
    kACParamSubType = 1,
    kACParamResetAge = 2,
    kACParamProceedType = 3,
    kACParamHistory = 4,
    kACParamExecutionOrder = 5,
    kACParamPriorityUnused = 6,
    kACParamStoredHandles = 27,
    kACParamSpawnsAsNew = 28,
};

// The ten spawn records, in link order.
enum SpawnRecord : int {
    kRecordIsCurrentParent = 0,
    kRecordIsCurrentSpawn,
    kRecordParentID,
    kRecordLastSpawnID,
    kRecordFirstSpawnID,
    kRecordCurrentFirstSpawnID,
    kRecordOlderSiblingID,
    kRecordCurrentSpawnCount,
    kRecordTotalSpawnCount,
    kRecordCurrentSpawnOrder,
    kNumSpawnRecords
};
constexpr ParamID UseSwitchParam(int link) { return ParamID(2 * link + 7); }
constexpr ParamID LinkParam(int link) { return ParamID(2 * link + 8); }

// The record channels of one spawn, as spans over the spawned container
// (empty when the record is off or its channel is missing).
struct SpawnRecordSpans {
    std::span<bool> isCurrentParent, isCurrentSpawn;
    std::span<int> ints[kNumSpawnRecords];  // by record index, 2..9
    bool recording = false;
};

// The walk over a spawned container: amounts are the table the spawn used
// (old particle order), ids the particle ids after the spawn. Copies get
// birth indexes from nextBorn on; newFlags (may be empty) mark them new or
// old; when resetAge, births (may be empty) take the copies' times.
void WriteSpawnWalk(const std::vector<int>& amounts, std::span<ParticleID> ids, int nextBorn, std::span<bool> newFlags,
                    bool newInEvent, std::span<PreciseTimeValue> births, std::span<const PreciseTimeValue> times,
                    bool resetAge, SpawnRecordSpans& records);

class PFSubopAmountChange : public PFSubopOutputBase {
public:
    PFSubopAmountChange();

    void GetClassName(TSTR& s) override { s = "AmountChange"; }
    Class_ID ClassID() override { return kAmountChangeClassID; }
    ClassDesc* GetClassDesc() override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    bool IsValid() override;

    // ---- ICVNDataOutput ----
    bool ChangesAmount() override { return true; }
    int GetPriorityOrder() override { return 1; }
    bool SetPriorityOrder(int) override { return true; }
    bool WriteData(IObject* container, ICVNGlobalData* globals) override;

    // ---- IPDViewItem ----
    const char* GetDefaultName() override;
    int NumInputs() override { return 1; }
    int MaxInputs() override { return 1; }
    CVNRawDataType GetInputType(int i) override;
    bool GetDynamicName(CStr& name, bool& animated) override;
    using IPDViewItem::GetDynamicName;

    // ---- data-channel links ----
    void ClearExternalLinks() override;
    int NumDataChannelLinks() override { return kNumSpawnRecords; }
    int GetLinkedDataHandle(int link) override;
    void SetDataChannelLink(int link, ReferenceTarget* creator) override;
    bool IsDataChannelLinkValid(int link, int& creatorHandle) override;
    void UpdateDataChannelLink(int link, ReferenceTarget* creator) override;
    ReferenceTarget* GetDataChannelLinkCreator(int link) override { return LinkedItem(link); }

    ReferenceTarget* LinkedItem(int link);
    // Whether link is one of the records' links (and the block is there).
    bool IsLink(int link) const;
    // Where record k's link lives in the "Parameters" block.
    DataChannelLink RecordLink(int link) const;
    // Links record k to a creator of the record's type under one undo step,
    // as the rollout's pick does.
    bool PickDataChannel(int link, ReferenceTarget* creator);
    // Makes, links and places an Output New for every record switched on
    // without a link; answers how many were made.
    int CreateMissingDataChannels();

private:
    bool DeleteStep(IObject* container, IObject* data, int n, const FilterView& filter);
    bool SpawnStep(IObject* container, IObject* data, int n, const FilterView& filter, ICVNGlobalData* globals);
    void DropMismatchedLinks();
};

ClassDesc2* GetPFSubopAmountChangeDesc();

}  // namespace SubOperators
