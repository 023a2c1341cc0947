// What a running Data Operator tells the graph it evaluates, for benchmarks
// that call sub-operators directly: the step's start and end (ticks 0 and
// 160 unless given), and nothing else.
#pragma once

#include "core/ICVNGlobalData.h"

namespace bench_globals {

class StepGlobals : public ICVNGlobalData {
public:
    explicit StepGlobals(int start = 0, int end = 160) : start_(start), end_(end) {}
    PreciseTimeValue GetTimeStart() override { return PreciseTimeValue(start_); }
    PreciseTimeValue GetTimeEnd() override { return PreciseTimeValue(end_); }
    int GetSystemValueA(IObject*) override { return 0; }
    int GetSystemValueB(IObject*) override { return 0; }
    int GetSystemValueC(IObject*) override { return 0; }
    INode* GetActionNode() override { return nullptr; }
    IParamBlock2* GetControlBlock() override { return nullptr; }
    ParamID GetIconTypeParamID() override { return 0; }
    ParamID GetIconParamID(int) override { return 0; }
    INode* GetSystemNode(IObject*) override { return nullptr; }
    int GetPrivateChannelID() override { return 0; }
    Interface_ID GetPrivateChannelReadID() override { return Interface_ID(0, 0); }
    Interface_ID GetPrivateChannelWriteID() override { return Interface_ID(0, 0); }

private:
    int start_, end_;
};

}  // namespace bench_globals
