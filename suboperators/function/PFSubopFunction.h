// The Function sub-operator (class PFSubopFunction): one operation of 62 over
// one operand X or two operands X and Y of the types Boolean, Integer, Real,
// Time, Vector, Quaternion and Matrix, computed per particle.
//
// Its "Parameters" block holds the operand types, a function code per
// operand combination, pre-factors (from the block or from sockets), an
// offset for Identity, a post factor, the time base of animated factors and,
// for the aggregates over all particles, a restriction to the particles of
// one Group ID, read from the custom channel of a linked Output New. The
// class keeps the second operand's effective type (parameter 5) in step with
// the first operand's type, and tells downstream items when a change alters
// what it accepts or outputs.
//
// The shape (result type, sockets, exposed parameters) comes from
// FunctionLayout, the arithmetic from FunctionKernels: the evaluation here
// binds whole channels (a global channel or an unanimated factor through a
// stride of zero), picks the kernel once, and lets it run over the channel.
// The box shows the formula the settings compute (FunctionFormula).
#pragma once

#include "core/BlockRevisionCache.h"
#include "core/SettingsSnapshot.h"
#include "suboperators/module/PFSubopBase.h"
#include "suboperators/module/DataChannelLink.h"
#include "suboperators/function/FunctionLayout.h"

class ClassDesc2;

namespace SubOperators {

constexpr Class_ID kPFSubopFunctionClassID(0x43ca0709, 0x21083d00);

// Parameter ids of the Function's "Parameters" block.
enum PFSubopFunctionParam : ParamID {
    kFunctionFirstOperandType = 0,
    kFunctionUseFirstFactorSocket = 1,
    kFunctionFirstFactor = 2,
    kFunctionFirstIntFactor = 3,
    kFunctionUseSecondOperand = 4,
    kFunctionSecondType = 5,  // the second operand's effective type, kept by the class
    kFunctionSecondTypeForIntReal = 6,
    kFunctionSecondTypeForQuat = 7,
    kFunctionSecondTypeForVector = 8,
    kFunctionUseSecondFactorSocket = 9,
    kFunctionSecondFactor = 10,
    kFunctionSecondIntFactor = 11,
    kFunctionTypeBoolSingle = 12,
    kFunctionTypeBoolBool = 13,
    kFunctionTypeTimeSingle = 14,
    kFunctionTypeTimeTime = 15,
    kFunctionTypeMatrixSingle = 16,
    kFunctionTypeMatrixMatrix = 17,
    kFunctionTypeQuatSingle = 18,
    kFunctionTypeQuatQuat = 19,
    kFunctionTypeQuatReal = 20,
    kFunctionTypeQuatIntTime = 21,
    kFunctionTypeIntRealSingle = 22,
    kFunctionTypeIntReal = 23,
    kFunctionTypeVectorSingle = 24,
    kFunctionTypeVectorQuat = 25,
    kFunctionTypeVectorMatrix = 26,
    kFunctionTypeVectorReal = 27,
    kFunctionTypeVectorIntTime = 28,
    kFunctionTypeVectorVector = 29,
    kFunctionPostFactor = 30,
    kFunctionIntPostFactor = 31,
    kFunctionSyncType = 32,
    kFunctionUseE5 = 33,
    kFunctionFirstOffset = 34,
    kFunctionFirstIntOffset = 35,
    kFunctionRestrictByGroupID = 36,
    kFunctionGroupIDChannel = 37,
    kFunctionGroupIDHandle = 38,
};

// Rollout commands: 100 lays out the controls; 101 shows the result type
// given as a data type code in the message's lparam.
constexpr int kFunctionRolloutResultType = 101;

// True for the codes that aggregate over all particles (or one Group ID).
bool IsAllParticlesCode(int code);

class PFSubopFunction : public WithDataChannelLink<PFSubopBase> {
public:
    explicit PFSubopFunction(BOOL loading = FALSE);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopFunctionClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    // A new block (loading, undo of a replacement) drops the settings read.
    void SetReference(int i, RefTargetHandle target) override;
    ClassDesc* GetClassDesc() override;
    using CVNSimpleSubOperator::GetInterface;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;
    bool IsValid() override;
    // The result channel of a step is filled again in a later step; the one
    // a container still reads through shared values stays as it is.
    bool KeepsSpareOutputs() const override { return true; }

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& timeDependent) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override;
    bool SetOutputType(CVNRawDataType) override { return false; }
    int NumInputs() override;
    int MaxInputs() override { return 5; }
    void SetInputNode(int i, ReferenceTarget* source) override;
    CVNRawDataType GetInputType(int i) override;
    bool SetInputType(int, CVNRawDataType) override { return false; }
    bool CanFlip() override { return true; }

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    int NumChoices() override;
    const char* GetChoiceName(int i) override;
    int NumDataChannelLinks() override { return 1; }

    // The settings that shape the Function, read at time t.
    FunctionLayout::FunctionSettings Settings(TimeValue t = 0);
    // The parameter holding the function code of the current combination;
    // -1 without a block or for operand types outside their lists.
    int FunctionTypeParam();
    // The parameters of the first real and integer factors (the offsets for
    // Identity of a single Real or Integer X).
    int FirstFactorParamForReal();
    int FirstFactorParamForInteger();

    // Links the Group ID channel of an Output New with Integer data in one
    // undo step; false (nothing changed) when it has no channel id or handle.
    bool LinkGroupIDChannel(ReferenceTarget* creator);
    // Runs the "Select Data Channel" dialog for the Group ID channel.
    void PickGroupIDChannel();
    ReferenceTarget* GetGroupIDChannel();

protected:
    // The Group ID link.
    DataChannelLink ChannelLink() const override;

private:
    FunctionLayout::FunctionSettings SettingsFromBlock(TimeValue t);
    SettingsSnapshot<FunctionLayout::FunctionSettings, TimeValue> m_settingsSnapshot;
    // What a step reads besides the layout, kept per revision of the block:
    // the settings read at time 0, and the factors (and whether each is
    // animated) at the step's time.
    struct StepSettings {
        bool useE5 = false;
        int syncType = 0;
        bool restrictByGroup = false;
    };
    struct StepFactors {
        float firstReal = 0.0f;
        int firstInt = 0;
        float secondReal = 0.0f;
        int secondInt = 0;
        float postReal = 0.0f;
        int postInt = 0;
        bool firstAnimated = false;
        bool secondAnimated = false;
        bool postAnimated = false;
    };
    StepSettings ReadStepSettings();
    StepFactors ReadStepFactors(const FunctionLayout::FunctionSettings& s, TimeValue t);
    // The sockets the layout at time 0 gives (counted and typed by every
    // consumer and by the release and filter walks of every step).
    struct SocketLayout {
        int numInputs = 0;
        CVNRawDataType inputTypes[5] = {};
    };
    const SocketLayout& Sockets();
    // The same for the layout s, the layout at time t (a step's own time).
    const SocketLayout& SocketsAt(const FunctionLayout::FunctionSettings& s, TimeValue t);
    static SocketLayout LayoutOf(const FunctionLayout::FunctionSettings& s);
    static CVNRawDataType SocketType(const SocketLayout& layout, const FunctionLayout::FunctionSettings& s, int i);
    BlockRevisionCache<SocketLayout> m_sockets;
    BlockRevisionCache<SocketLayout, TimeValue> m_stepSockets;
    BlockRevisionCache<StepSettings> m_stepSettings;
    BlockRevisionCache<StepFactors, TimeValue> m_stepFactors;
    bool CalculateConstantData(IObject* container, ICVNGlobalData* globals, int count);
    // Commands 100 and 101 to the rollout and the Data View maps.
    void RefreshLayout();
    void SendResultType(IParamMap2* only = nullptr);
    // Sets parameter 5 to the type the first operand asks for; true when
    // it changed.
    bool FollowFirstOperandType();
};

ClassDesc2* GetPFSubopFunctionDesc();

}  // namespace SubOperators
