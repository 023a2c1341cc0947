// The Random sub-operator (class PFSubopRandom): an integer, real or vector
// value per particle drawn from a chosen distribution, or the noise or
// turbulence of a position (and a time) arriving on its first two sockets.
//
// Each particle container draws from its own generator, kept in the
// sub-operator's generator table (SubOperators_RandomGenerators.h), seeded
// when the container is initialised and reseeded only when "Random_Seed"
// changes; only particles that pass the filter draw, in index order. A change
// of the output type or of a distribution drops the table: until a container
// is initialised again its evaluation gives no data. Parameters may be
// animated and are then read at each particle's sync time; five E sockets let
// Parameter sub-operators drive the three parameter sets, the sync type and
// the seed.
#pragma once

#include <memory>

#include "suboperators/values/PFSubopValue.h"
#include "suboperators/values/SubOperators_RandomGenerators.h"

namespace SubOperators {

constexpr Class_ID kPFSubopRandomClassID(0x43ca070b, 0x21083d00);

enum PFSubopRandomParam : ParamID {
    kRandomOutputType = 0,
    kRandomIntegerDistribution = 1,
    kRandomRealDistribution = 2,
    kRandomVectorDistribution = 3,
    kRandomParameter1 = 4,
    kRandomParameter2 = 5,
    kRandomParameter3 = 6,
    kRandomPositive1 = 7,
    kRandomPositive2 = 8,
    kRandomPositive3 = 9,
    kRandomInteger1 = 10,
    kRandomInteger2 = 11,
    kRandomInteger3 = 12,
    kRandomSyncType = 13,
    kRandomSeed = 14,
    kRandomUseE3 = 15,  // .. kRandomUseE3 + 4 = "Use_E7"
    kRandomIterations = 20,
};

enum PFSubopRandomOutput : int { kRandomInteger = 0, kRandomReal = 1, kRandomVector = 2 };

// Real distribution codes (the values of "Real_Distribution_Type").
enum RealDistribution : int {
    kRealExponential = 0,
    kRealNoiseR = 1,
    kRealNoiseV = 2,
    kRealNoiseVT = 3,
    kRealNormal = 4,
    kRealTriangular = 5,
    kRealTurbulenceV = 6,
    kRealUniform = 7,
    kRealWeibull = 8,
    kRealTurbulenceVT = 9,
};
// Vector distribution codes (the values of "Vector_Distribution_Type").
enum VectorDistribution : int {
    kVectorNormal = 0,
    kVectorSphereSurface = 1,
    kVectorSphereVolume = 2,
    kVectorUniform = 3,
    kVectorNoiseV = 4,
    kVectorNoiseVT = 5,
    kVectorTurbulenceV = 6,
    kVectorTurbulenceVT = 7,
};

// The generator type code of an output type and distribution; -1 for none.
int RandomGeneratorTypeOf(int output, int distribution);

class PFSubopRandom : public PFSubopValueBase {
public:
    explicit PFSubopRandom(BOOL loading = FALSE);
    ~PFSubopRandom() override;

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopRandomClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // ---- ICVNSubOperator ----
    bool Init(IObject* container, Object* particleSystem, INode* systemNode) override;
    bool Release(IObject* container) override;
    // The container's generator position (of the distribution's generator),
    // so that a restored or loaded system draws on where it stood.
    IObject* GetCurrentState(IObject* container) override;
    void SetCurrentState(IObject* state, IObject* container) override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& timeDependent) override;
    const char* GetDefaultName() override;
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 7; }
    void SetInputNode(int i, ReferenceTarget* source) override;
    CVNRawDataType GetInputType(int i) override;

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    int NumChoices() override;

    // The generator table (null until the first initialisation and after a
    // change of the output type or a distribution).
    PFRandomGenLinker* GeneratorTable() const { return m_generators.get(); }

private:
    int CurrentDistribution();
    bool UseE(int socket);

    std::unique_ptr<PFRandomGenLinker> m_generators;
};

ClassDesc2* GetPFSubopRandomDesc();

}  // namespace SubOperators
