// Pipe: combines up to eight data streams of one type into one output,
// particle by particle, the valve value of each particle choosing its stream.
//
// Socket 0 is the valve; sockets 1 to 8 are the streams. The valve kind and
// its ascending condition list decide the streams (see PipeRouting.h); the
// condition lines, kept in the block, are what the rollout lists and what
// the item counts as sockets. Only the streams that some particle selects are
// evaluated. A Pipe without conditions relays stream 1.
//
// Adding or removing a condition inserts or removes a stream: the wires move
// with the streams they belong to, so no data is silently re-routed and no
// stale wire comes back on a later insertion.
#pragma once

#include <vector>

#include "suboperators/module/PFSubopBase.h"

class ClassDesc2;

namespace SubOperators {

constexpr Class_ID kPFSubopPipeClassID(0x43ca0717, 0x21083d00);

class PFSubopPipe : public PFSubopBase {
public:
    enum ParamIDs : ParamID {
        kDataType = 0,
        kValveType = 1,
        kTexts = 2,
        kAngleValue = 3,
        kFloatValue = 4,
        kIntegerValue = 5,
        kPercentValue = 6,
        kTimeValue = 7,
        kWorldValue = 8,
        kAngleConditions = 9,
        kFloatConditions = 10,
        kIntegerConditions = 11,
        kPercentConditions = 12,
        kTimeConditions = 13,
        kWorldConditions = 14,
        kConditionIsRate = 15,
        kUnitsPerType = 16,
        kVectorValveType = 17,
        kIntegerValveType = 18,
    };

    explicit PFSubopPipe(bool loading = false);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopPipeClassID; }
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    using CVNSimpleSubOperator::GetInterface;
    ClassDesc* GetClassDesc() override;

    // ---- Data View item ----
    const char* GetDefaultName() override { return "Pipe "; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 9; }
    CVNRawDataType GetInputType(int socket) override;

    // ---- editing (each one undo step; false when refused) ----
    bool AddCondition();
    bool RemoveAllConditions();
    bool RemoveCondition(int index);
    void UpdateConditionTexts();

    // ---- evaluation ----
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;
    bool CalculateFilter(IObject* container, ICVNGlobalData* globals) override;
    bool IsValid() override;

    // The stream of every particle (-1: none) and which streams are used;
    // false when no routing is possible.
    bool ClassifyParticles(IObject* container, ICVNGlobalData* globals, int count, IObject* ownFilter,
                           ICVNSubOperator* valve, std::vector<bool>& needed, std::vector<int>& streams);

    // The number of streams: 3 for a Vector valve, else the condition lines.
    int NumStreams();
    // The data type of a `Data_Type` code (0 Bool .. 8 Vector; Undef otherwise).
    static CVNRawDataType TypeOfCode(int code);

private:
    // The condition table of the current valve kind; 0 for Boolean and Vector.
    ParamID ConditionTable();
    // The wires of the eight stream sockets, and setting them (sockets past
    // `streams` are left unwired).
    std::vector<ReferenceTarget*> StreamWires();
    void SetStreamWires(std::vector<ReferenceTarget*> wires, int streams);
};

ClassDesc2* GetPFSubopPipeDesc();

}  // namespace SubOperators
