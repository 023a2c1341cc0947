// The Random sub-operator: its distributions table, sockets, controller
// sharing, exposure, box text and the evaluation over whole channels.
//
// One table row per output type and distribution says which generator it
// uses, which parameters fill which generator field, which sockets carry
// data and what the box shows. The evaluation takes the row once, casts the
// container's generator to its concrete class once, and then runs one tight
// loop over the particles (parameters read per particle only when they are
// animated and sampled at sync times).
#include "suboperators/values/PFSubopRandom.h"

#include <cmath>
#include <type_traits>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/PFActionState.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleObjectFactory.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace {

// The name handed to HostAssert by the two entry checks of CalculateData; nothing else reads it.
constexpr const char* kSourceName = "PFSubopRandom";

// The ids run on without gaps from 6220, so IDS_OUT_INTEGER is 6221 and IDS_OUT_REAL 6222. An
// enumerator put in the middle moves the ones after it, which does no harm here because the string
// table, the distributions table and the parameter descriptions refer to them by name. A new
// enumerator needs its own row in kRandomStrings, or GetString has no text to find for it.
enum RandomStringID : int {
    IDS_RANDOM_DEFAULT_NAME = 6220,
    IDS_OUT_INTEGER,
    IDS_OUT_REAL,
    IDS_OUT_VECTOR,
    IDS_D_UNIFORM_DISCRETE,
    IDS_D_EXPONENTIAL,
    IDS_D_NOISE_R,
    IDS_D_NOISE_V,
    IDS_D_NOISE_VT,
    IDS_D_NORMAL,
    IDS_D_TRIANGULAR,
    IDS_D_TURBULENCE_V,
    IDS_D_TURBULENCE_VT,
    IDS_D_UNIFORM,
    IDS_D_WEIBULL,
    IDS_D_SPHERE_SURFACE,
    IDS_D_SPHERE_VOLUME,
    // Exposure names.
    IDS_E_MINIMUM,
    IDS_E_MAXIMUM,
    IDS_E_MEAN,
    IDS_E_SIGMA,
    IDS_E_PEAK,
    IDS_E_SCALE,
    IDS_E_RATE,
    IDS_E_STRENGTH,
    IDS_E_ITERATIONS,
    IDS_E_RADIUS,
    IDS_E_MAX_X,
    IDS_E_MAX_Y,
    IDS_E_MAX_Z,
    // Box text words and socket marks.
    IDS_W_UNIFORM,
    IDS_W_EXPONENTIAL,
    IDS_W_GAUSSIAN,
    IDS_W_TRIANGULAR,
    IDS_W_WEIBULL,
    IDS_W_NOISE,
    IDS_W_TURBULENCE,
    IDS_W_SPHERE_SURFACE,
    IDS_W_SPHERE_VOLUME,
    IDS_M_R1,
    IDS_M_V1,
    IDS_M_T2,
    // Parameter display names.
    IDS_R_OUTPUT_TYPE,
    IDS_R_INTEGER_DISTRIBUTION,
    IDS_R_REAL_DISTRIBUTION,
    IDS_R_VECTOR_DISTRIBUTION,
    IDS_R_PARAMETER1,
    IDS_R_PARAMETER2,
    IDS_R_PARAMETER3,
    IDS_R_POSITIVE1,
    IDS_R_POSITIVE2,
    IDS_R_POSITIVE3,
    IDS_R_INTEGER1,
    IDS_R_INTEGER2,
    IDS_R_INTEGER3,
    IDS_R_SYNC_TYPE,
    IDS_R_RANDOM_SEED,
    IDS_R_USE_E3,
    IDS_R_USE_E4,
    IDS_R_USE_E5,
    IDS_R_USE_E6,
    IDS_R_USE_E7,
    IDS_R_ITERATIONS,
};

// Several texts occur twice under different ids, for instance "Uniform" as an entry of the
// distribution list and as a word of the box text. They are separate so that one place can be
// reworded without touching the other. Dialog labels are not here: they are written straight into
// the rollout template.
const ResourceEntry kRandomStrings[] = {
    StringResource(IDS_RANDOM_DEFAULT_NAME, "Random "),
    StringResource(IDS_OUT_INTEGER, "Integer"),
    StringResource(IDS_OUT_REAL, "Real"),
    StringResource(IDS_OUT_VECTOR, "Vector"),
    StringResource(IDS_D_UNIFORM_DISCRETE, "Uniform Discrete"),
    StringResource(IDS_D_EXPONENTIAL, "Exponential"),
    StringResource(IDS_D_NOISE_R, "Noise R"),
    StringResource(IDS_D_NOISE_V, "Noise V"),
    StringResource(IDS_D_NOISE_VT, "Noise V+T"),
    StringResource(IDS_D_NORMAL, "Normal (Gaussian)"),
    StringResource(IDS_D_TRIANGULAR, "Triangular"),
    StringResource(IDS_D_TURBULENCE_V, "Turbulence V"),
    StringResource(IDS_D_TURBULENCE_VT, "Turbulence V+T"),
    StringResource(IDS_D_UNIFORM, "Uniform"),
    StringResource(IDS_D_WEIBULL, "Weibull"),
    StringResource(IDS_D_SPHERE_SURFACE, "Sphere Surface"),
    StringResource(IDS_D_SPHERE_VOLUME, "Sphere Volume"),
    StringResource(IDS_E_MINIMUM, "Minimum"),
    StringResource(IDS_E_MAXIMUM, "Maximum"),
    StringResource(IDS_E_MEAN, "Mean"),
    StringResource(IDS_E_SIGMA, "Sigma"),
    StringResource(IDS_E_PEAK, "Peak"),
    StringResource(IDS_E_SCALE, "Scale"),
    StringResource(IDS_E_RATE, "Rate"),
    StringResource(IDS_E_STRENGTH, "Strength"),
    StringResource(IDS_E_ITERATIONS, "Iterations"),
    StringResource(IDS_E_RADIUS, "Radius"),
    StringResource(IDS_E_MAX_X, "Max X"),
    StringResource(IDS_E_MAX_Y, "Max Y"),
    StringResource(IDS_E_MAX_Z, "Max Z"),
    StringResource(IDS_W_UNIFORM, "Uniform"),
    StringResource(IDS_W_EXPONENTIAL, "Exponential"),
    StringResource(IDS_W_GAUSSIAN, "Gaussian"),
    StringResource(IDS_W_TRIANGULAR, "Triangular"),
    StringResource(IDS_W_WEIBULL, "Weibull"),
    StringResource(IDS_W_NOISE, "Noise"),
    StringResource(IDS_W_TURBULENCE, "Turbulence"),
    StringResource(IDS_W_SPHERE_SURFACE, "Sphere Surface"),
    StringResource(IDS_W_SPHERE_VOLUME, "Sphere Volume"),
    StringResource(IDS_M_R1, "R1"),
    StringResource(IDS_M_V1, "V1"),
    StringResource(IDS_M_T2, "T2"),
    StringResource(IDS_R_OUTPUT_TYPE, "Output Type"),
    StringResource(IDS_R_INTEGER_DISTRIBUTION, "Integer Distribution Type"),
    StringResource(IDS_R_REAL_DISTRIBUTION, "Real Distribution Type"),
    StringResource(IDS_R_VECTOR_DISTRIBUTION, "Vector Distribution Type"),
    StringResource(IDS_R_PARAMETER1, "Parameter1"),
    StringResource(IDS_R_PARAMETER2, "Parameter2"),
    StringResource(IDS_R_PARAMETER3, "Parameter3"),
    StringResource(IDS_R_POSITIVE1, "Positive Parameter1"),
    StringResource(IDS_R_POSITIVE2, "Positive Parameter2"),
    StringResource(IDS_R_POSITIVE3, "Positive Parameter3"),
    StringResource(IDS_R_INTEGER1, "Integer Parameter1"),
    StringResource(IDS_R_INTEGER2, "Integer Parameter2"),
    StringResource(IDS_R_INTEGER3, "Integer Parameter3"),
    StringResource(IDS_R_SYNC_TYPE, "Sync Type"),
    StringResource(IDS_R_RANDOM_SEED, "Random Seed"),
    StringResource(IDS_R_USE_E3, "Use E3"),
    StringResource(IDS_R_USE_E4, "Use E4"),
    StringResource(IDS_R_USE_E5, "Use E5"),
    StringResource(IDS_R_USE_E6, "Use E6"),
    StringResource(IDS_R_USE_E7, "Use E7"),
    StringResource(IDS_R_ITERATIONS, "Iterations"),
};
const ModuleResources g_randomStrings(kRandomStrings, std::size(kRandomStrings));

// ---- the distributions table ----

// Writes one parameter's value into the generator's field.
using ApplyParam = void (*)(PFRandomBase& generator, float value);

// One parameter of one distribution. An unused role has a null `apply`, and the code that calls
// `apply` does not test for it, so id has to be checked for a negative value first, as
// CalculateData does before it applies a role or puts it on the live list.
struct Role {
    ParamID id = -1;  // -1: the role is not used
    int name = 0;     // exposure name
    ApplyParam apply = nullptr;
};

// What socket 0 carries. None marks the distributions that draw a random value per particle; Real
// and Vector mark noise and turbulence, whose result is a function of the float or Point3 read
// from that socket.
enum class Coordinate { None, Real, Vector };

// A row is found by its output and code together; the code alone is ambiguous, since each output
// type has its own code 0. The position in `roles` has meaning: index k belongs to socket k + 2,
// to the flag kRandomUseE3 + k and to row k of the rollout. The class that the `apply` functions
// cast to must be the one that `generator` names, because those casts are not checked.
struct DistributionRow {
    int output;
    int code;
    int generator;
    int word;
    Coordinate coordinate;
    bool time;      // a time arrives on socket 1
    Role roles[3];  // E3, E4, E5: the parameter sets 1, 2, 3 (and Iterations)
};

// An unchecked downcast. It holds because CalculateData compares the generator's Type() with the
// row's before any role is applied or any fill loop starts; calling it earlier, with a generator
// of another kind, is undefined behaviour.
template <class G>
G& As(PFRandomBase& g) {
    return static_cast<G&>(g);
}
// Period and amplitude are set through PFNoiseBase, the common base of the noise and turbulence
// generators, so the two roles kScale and kStrength below can serve all of those rows without a
// function per class.
void SetPeriod(PFRandomBase& g, float v) { static_cast<PFNoiseBase&>(g).SetPeriod(v); }
void SetAmplitude(PFRandomBase& g, float v) { static_cast<PFNoiseBase&>(g).SetAmplitude(v); }
// The iterations are set through the concrete class, so the four turbulence rows each name their
// own instantiation instead of sharing one role as they do for scale and strength.
template <class G>
void SetIterations(PFRandomBase& g, float v) {
    As<G>(g).SetIterations(v);
}

// The ids form three runs of three: floats 4 to 6, positive floats 7 to 9 and integers 10 to 12,
// with 11 written out in the parameter description. SetInputNode computes with this layout: the
// k-th parameter set is k + 3, k + 6 and k + 9. These numbers cannot be changed or reordered
// without changing that arithmetic as well.
constexpr ParamID kP1 = 4, kP2 = 5, kP3 = 6, kPos1 = 7, kPos2 = 8, kPos3 = 9, kInt1 = 10, kInt3 = 12;

// The default Role, with id -1. It keeps the later roles of a row at their index, so that Uniform,
// which has a minimum and a maximum but nothing between, still has its maximum on the third row
// and socket E5.
const Role kNoRole{};
const Role kScale{kPos1, IDS_E_SCALE, &SetPeriod};
const Role kStrength{kPos2, IDS_E_STRENGTH, &SetAmplitude};

const DistributionRow kDistributions[] = {
    {kRandomInteger,
     0,
     kUniformIntRandGenerator,
     IDS_W_UNIFORM,
     Coordinate::None,
     false,
     {{kInt1, IDS_E_MINIMUM,
       [](PFRandomBase& g, float v) { As<PFUniformIntRandGenerator>(g).p1 = int(std::lround(v)); }},
      kNoRole,
      {kInt3, IDS_E_MAXIMUM,
       [](PFRandomBase& g, float v) { As<PFUniformIntRandGenerator>(g).p2 = int(std::lround(v)); }}}},
    {kRandomReal,
     kRealExponential,
     kExpRandGenerator,
     IDS_W_EXPONENTIAL,
     Coordinate::None,
     false,
     {{kPos1, IDS_E_MEAN, [](PFRandomBase& g, float v) { As<PFExpRandGenerator>(g).p1 = v; }}, kNoRole, kNoRole}},
    {kRandomReal, kRealNoiseR, kNoise1DGenerator, IDS_W_NOISE, Coordinate::Real, false, {kScale, kStrength, kNoRole}},
    {kRandomReal, kRealNoiseV, kNoise3DGenerator, IDS_W_NOISE, Coordinate::Vector, false, {kScale, kStrength, kNoRole}},
    {kRandomReal, kRealNoiseVT, kNoise4DGenerator, IDS_W_NOISE, Coordinate::Vector, true, {kScale, kStrength, kNoRole}},
    {kRandomReal,
     kRealNormal,
     kGausRandGenerator,
     IDS_W_GAUSSIAN,
     Coordinate::None,
     false,
     {{kP1, IDS_E_MEAN, [](PFRandomBase& g, float v) { As<PFGausRandGenerator>(g).p1 = v; }},
      {kPos2, IDS_E_SIGMA, [](PFRandomBase& g, float v) { As<PFGausRandGenerator>(g).p2 = v * v; }},
      kNoRole}},
    {kRandomReal,
     kRealTriangular,
     kTriangRandGenerator,
     IDS_W_TRIANGULAR,
     Coordinate::None,
     false,
     {{kP1, IDS_E_MINIMUM, [](PFRandomBase& g, float v) { As<PFTriangRandGenerator>(g).p1 = v; }},
      {kP2, IDS_E_PEAK, [](PFRandomBase& g, float v) { As<PFTriangRandGenerator>(g).p3 = v; }},
      {kP3, IDS_E_MAXIMUM, [](PFRandomBase& g, float v) { As<PFTriangRandGenerator>(g).p2 = v; }}}},
    {kRandomReal,
     kRealTurbulenceV,
     kTurbulenceGenerator,
     IDS_W_TURBULENCE,
     Coordinate::Vector,
     false,
     {kScale, kStrength, {kRandomIterations, IDS_E_ITERATIONS, &SetIterations<PFTurbulenceGenerator>}}},
    {kRandomReal,
     kRealUniform,
     kUniformRealRandGenerator,
     IDS_W_UNIFORM,
     Coordinate::None,
     false,
     {{kP1, IDS_E_MINIMUM, [](PFRandomBase& g, float v) { As<PFUniformRealRandGenerator>(g).p1 = v; }},
      kNoRole,
      {kP3, IDS_E_MAXIMUM, [](PFRandomBase& g, float v) { As<PFUniformRealRandGenerator>(g).p2 = v; }}}},
    // The rate stays 1: "Positive Parameter 2" is the shape, shown as the rate.
    {kRandomReal,
     kRealWeibull,
     kWeibullRandGenerator,
     IDS_W_WEIBULL,
     Coordinate::None,
     false,
     {{kPos1, IDS_E_SCALE, [](PFRandomBase& g, float v) { As<PFWeibullRandGenerator>(g).p3 = v; }},
      {kPos2, IDS_E_RATE, [](PFRandomBase& g, float v) { As<PFWeibullRandGenerator>(g).p2 = v; }},
      kNoRole}},
    {kRandomReal,
     kRealTurbulenceVT,
     kTurbulence4DGenerator,
     IDS_W_TURBULENCE,
     Coordinate::Vector,
     true,
     {kScale, kStrength, {kRandomIterations, IDS_E_ITERATIONS, &SetIterations<PFTurbulence4DGenerator>}}},
    {kRandomVector,
     kVectorNormal,
     kGausRandVectorGenerator,
     IDS_W_GAUSSIAN,
     Coordinate::None,
     false,
     {kNoRole,
      {kPos2, IDS_E_SIGMA, [](PFRandomBase& g, float v) { As<PFGausRandVectorGenerator>(g).p1 = v * v; }},
      kNoRole}},
    {kRandomVector,
     kVectorSphereSurface,
     kRandSphSurfaceVectorGenerator,
     IDS_W_SPHERE_SURFACE,
     Coordinate::None,
     false,
     {kNoRole,
      {kPos2, IDS_E_RADIUS, [](PFRandomBase& g, float v) { As<PFRandSphSurfaceVectorGenerator>(g).p1 = v; }},
      kNoRole}},
    {kRandomVector,
     kVectorSphereVolume,
     kRandSphVolumeVectorGenerator,
     IDS_W_SPHERE_VOLUME,
     Coordinate::None,
     false,
     {kNoRole,
      {kPos2, IDS_E_RADIUS, [](PFRandomBase& g, float v) { As<PFRandSphVolumeVectorGenerator>(g).p1 = v; }},
      kNoRole}},
    {kRandomVector,
     kVectorUniform,
     kUniformVectorRandGenerator,
     IDS_W_UNIFORM,
     Coordinate::None,
     false,
     {{kPos1, IDS_E_MAX_X, [](PFRandomBase& g, float v) { As<PFUniformVectorRandGenerator>(g).p1 = v; }},
      {kPos2, IDS_E_MAX_Y, [](PFRandomBase& g, float v) { As<PFUniformVectorRandGenerator>(g).p2 = v; }},
      {kPos3, IDS_E_MAX_Z, [](PFRandomBase& g, float v) { As<PFUniformVectorRandGenerator>(g).p3 = v; }}}},
    {kRandomVector,
     kVectorNoiseV,
     kNoise3DVecGenerator,
     IDS_W_NOISE,
     Coordinate::Vector,
     false,
     {kScale, kStrength, kNoRole}},
    {kRandomVector,
     kVectorNoiseVT,
     kNoise4DVecGenerator,
     IDS_W_NOISE,
     Coordinate::Vector,
     true,
     {kScale, kStrength, kNoRole}},
    {kRandomVector,
     kVectorTurbulenceV,
     kTurbulenceVecGenerator,
     IDS_W_TURBULENCE,
     Coordinate::Vector,
     false,
     {kScale, kStrength, {kRandomIterations, IDS_E_ITERATIONS, &SetIterations<PFTurbulenceVecGenerator>}}},
    {kRandomVector,
     kVectorTurbulenceVT,
     kTurbulence4DVecGenerator,
     IDS_W_TURBULENCE,
     Coordinate::Vector,
     true,
     {kScale, kStrength, {kRandomIterations, IDS_E_ITERATIONS, &SetIterations<PFTurbulence4DVecGenerator>}}},
};

// A linear search through the short table; the evaluation calls it once per step and not per
// particle. It gives null for a pair that has no row, including the code -1 that
// CurrentDistribution returns for an unknown output type, so callers have to test the result.
const DistributionRow* FindDistribution(int output, int code) {
    for (const DistributionRow& d : kDistributions)
        if (d.output == output && d.code == code) return &d;
    return nullptr;
}

const SubopClassInfo kRandomInfo{kPFSubopRandomClassID, "Random", 580, 583, 582, 790};

// A function-local static is built on first use. The namespace-scope objects below and the
// parameter description take its address during start-up, and this way the descriptor exists
// whichever of them asks first.
PFSubopClassDescFor<PFSubopRandom>& RandomDesc() {
    static PFSubopClassDescFor<PFSubopRandom> desc(kRandomInfo);
    return desc;
}

// ---- rollout ----

// Dialog 372 (positions in dialog units; the layout is ours). Each row holds
// its integer, float and positive spinner (row 3 also the iterations
// spinner) at one place; the update shows the one the distribution uses.
struct RowControls {
    // In each pair the first id is the edit field and the second its spinner, the order in which
    // the template below creates them.
    int label, integer[2], real[2], positive[2], button;
};
// Index r stands for roles[r] and socket r + 2. The ids must agree with those in RandomParamsDesc,
// which binds the same fields and spinners to the parameters; a mismatch would leave a parameter
// without its control.
constexpr RowControls kRows[3] = {{1429, {1432, 1433}, {1389, 1390}, {1397, 1398}, 1506},
                                  {1430, {1434, 1435}, {1391, 1392}, {1399, 1400}, 1500},
                                  {1431, {1436, 1437}, {1395, 1396}, {1401, 1402}, 1503}};
// Separate from kRows because only the third row has this extra pair: the turbulence distributions
// put their iterations in the third role.
constexpr int kIterations[2] = {1403, 1404};

// The template is built by the lambda on the first call and kept for the life of the module, so
// the reference and the address that kRandomDialogs stores stay valid. The three distribution
// lists lie on the same rectangle, one per output type, and rely on RandomRolloutUpdate to leave
// just one of them visible.
const DialogTemplate& RandomRolloutTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(141);
        t.items = {
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Output Type:", 2, 4, 44, 8),
            RolloutControl(WC_COMBOBOX, 1136, CBS_DROPDOWNLIST | WS_TABSTOP, "", 48, 2, 58, 60),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Distribution:", 2, 16, 104, 28),
            RolloutControl(WC_COMBOBOX, 1438, CBS_DROPDOWNLIST | WS_TABSTOP, "", 6, 26, 96, 80),
            RolloutControl(WC_COMBOBOX, 1439, CBS_DROPDOWNLIST | WS_TABSTOP, "", 6, 26, 96, 80),
            RolloutControl(WC_COMBOBOX, 1440, CBS_DROPDOWNLIST | WS_TABSTOP, "", 6, 26, 96, 80),
        };
        static const char* const kStart[3] = {"Param 1:", "Param 2:", "Param 3:"};
        // The rows are 14 units apart, at y = 48, 62 and 76. With a height of 10 the last one ends
        // at 86, just above the group box at 90; a fourth row or a wider step would run into it.
        for (int r = 0; r < 3; ++r) {
            short y = short(48 + 14 * r);
            const RowControls& row = kRows[r];
            t.items.push_back(RolloutControl(WC_STATIC, row.label, SS_RIGHT, kStart[r], 2, short(y + 1), 38, 8));
            // The integer, float and positive pairs are created on top of each other at the same
            // place. They cannot be one control, because each is bound to a parameter of its own
            // with its own type and range.
            for (const int* pair : {row.integer, row.real, row.positive}) {
                t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, pair[0], WS_TABSTOP, "", 42, y, 36, 10));
                t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, pair[1], 0, "", 78, y, 7, 10));
            }
            if (r == 2) {
                t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, kIterations[0], WS_TABSTOP, "", 42, y, 36, 10));
                t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, kIterations[1], 0, "", 78, y, 7, 10));
            }
            static const char* const kButtons[3] = {"E3", "E4", "E5"};
            t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, row.button, 0, kButtons[r], 88, y, 16, 10));
        }
        t.items.push_back(RolloutControl(WC_BUTTON, 1245, BS_GROUPBOX, "Parameters Animation Sync:", 2, 90, 104, 26));
        t.items.push_back(RolloutControl(WC_COMBOBOX, 1210, CBS_DROPDOWNLIST | WS_TABSTOP, "", 6, 100, 78, 60));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, 1504, 0, "E6", 88, 100, 16, 10));
        t.items.push_back(RolloutControl(WC_BUTTON, 1038, BS_GROUPBOX, "Uniqueness:", 2, 118, 104, 22));
        t.items.push_back(RolloutControl(WC_STATIC, 1039, SS_RIGHT, "Seed:", 4, 128, 20, 8));
        t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, 1040, WS_TABSTOP, "", 26, 127, 36, 10));
        t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, 1041, 0, "", 62, 127, 7, 10));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, 1042, 0, "New", 70, 127, 16, 10));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, 1505, 0, "E7", 88, 127, 16, 10));
        return t;
    }();
    return tmpl;
}

// The dialog id 372 is the link to the parameter description, which names the same number as its
// rollout template.
const ResourceEntry kRandomDialogs[] = {{RT_DIALOG, 372, &RandomRolloutTemplate(), 1}};
const ModuleResources g_randomDialogs(kRandomDialogs, std::size(kRandomDialogs));

// Declared ahead because RandomDlgProc takes its address. The body follows in the second unnamed
// namespace further down, which is the same namespace within one source file.
void RandomRolloutUpdate(HWND dialog, IParamBlock2* block);

// One procedure object serves every Random rollout, so it holds nothing about a single item. The
// buttons for E6 and E7 have a fixed data type and get their colour from the list here; those for
// E3 to E5 change type with the output and are coloured by the update function instead.
ParamMap2UserDlgProc* RandomDlgProc() {
    static SubopRolloutProc proc(RandomRolloutUpdate,
                                 {{1504, CVNRawDataType::EqualSync}, {1505, CVNRawDataType::EqualSeed}},
                                 {{1042, kMsgSubOperatorRolloutBase + 1}});
    return &proc;
}

const float kLimit = 1e9f;
const int kIntLimit = 999999999;

// In the list boxes p_vals gives the stored code of each entry, in the order of the names before
// it. The names are sorted for the user while the codes are not: in the real list the eighth
// entry, Turbulence V+T, stores 9 and the ninth, Uniform, stores 7. Names and codes must therefore
// be moved together, and a code that is in use must keep its number, since the distributions table
// and GetInputType go by it. A new item starts as Real output with the code 4, Normal, with mean 0
// and sigma 1.
ParamBlockDesc2& RandomParamsDesc() {
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &RandomDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,  //
        372, IDS_PARAMETERS, 0, RandomDlgProc(),                                          //
        kRandomOutputType, "Output_Type", TYPE_INT, 0, IDS_R_OUTPUT_TYPE, p_default, 1,   //
        p_ui, TYPE_INTLISTBOX, 1136, 3, IDS_OUT_INTEGER, IDS_OUT_REAL, IDS_OUT_VECTOR, p_vals, 0, 1, 2, p_end,
        kRandomIntegerDistribution, "Integer_Distribution_Type", TYPE_INT, 0, IDS_R_INTEGER_DISTRIBUTION, p_default, 0,
        p_ui, TYPE_INTLISTBOX, 1438, 1, IDS_D_UNIFORM_DISCRETE, p_vals, 0, p_end,  //
        kRandomRealDistribution, "Real_Distribution_Type", TYPE_INT, 0, IDS_R_REAL_DISTRIBUTION, p_default, 4, p_ui,
        TYPE_INTLISTBOX, 1439, 10, IDS_D_EXPONENTIAL, IDS_D_NOISE_R, IDS_D_NOISE_V, IDS_D_NOISE_VT, IDS_D_NORMAL,
        IDS_D_TRIANGULAR, IDS_D_TURBULENCE_V, IDS_D_TURBULENCE_VT, IDS_D_UNIFORM, IDS_D_WEIBULL, p_vals, 0, 1, 2, 3, 4,
        5, 6, 9, 7, 8, p_end,  //
        kRandomVectorDistribution, "Vector_Distribution_Type", TYPE_INT, 0, IDS_R_VECTOR_DISTRIBUTION, p_default, 3,
        p_ui, TYPE_INTLISTBOX, 1440, 8, IDS_D_NOISE_V, IDS_D_NOISE_VT, IDS_D_NORMAL, IDS_D_SPHERE_SURFACE,
        IDS_D_SPHERE_VOLUME, IDS_D_TURBULENCE_V, IDS_D_TURBULENCE_VT, IDS_D_UNIFORM, p_vals, 4, 5, 0, 1, 2, 6, 7, 3,
        p_end,  //
        kP1, "Parameter 1", TYPE_FLOAT, P_ANIMATABLE, IDS_R_PARAMETER1, p_default, 0.0f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_FLOAT, 1389, 1390, SPIN_AUTOSCALE, p_end,  //
        kP2, "Parameter 2", TYPE_FLOAT, P_ANIMATABLE, IDS_R_PARAMETER2, p_default, 1.0f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_FLOAT, 1391, 1392, SPIN_AUTOSCALE, p_end,  //
        kP3, "Parameter 3", TYPE_FLOAT, P_ANIMATABLE, IDS_R_PARAMETER3, p_default, 1.0f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_FLOAT, 1395, 1396, SPIN_AUTOSCALE, p_end,  //
        kPos1, "Positive Parameter 1", TYPE_FLOAT, P_ANIMATABLE, IDS_R_POSITIVE1, p_default, 1.0f, p_range, 0.0f,
        kLimit, p_ui, TYPE_SPINNER, EDITTYPE_POS_FLOAT, 1397, 1398, SPIN_AUTOSCALE, p_end,  //
        kPos2, "Positive Parameter 2", TYPE_FLOAT, P_ANIMATABLE, IDS_R_POSITIVE2, p_default, 1.0f, p_range, 0.0f,
        kLimit, p_ui, TYPE_SPINNER, EDITTYPE_POS_FLOAT, 1399, 1400, SPIN_AUTOSCALE, p_end,  //
        kPos3, "Positive Parameter 3", TYPE_FLOAT, P_ANIMATABLE, IDS_R_POSITIVE3, p_default, 1.0f, p_range, 0.0f,
        kLimit, p_ui, TYPE_SPINNER, EDITTYPE_POS_FLOAT, 1401, 1402, SPIN_AUTOSCALE, p_end,  //
        kInt1, "Integer Parameter 1", TYPE_INT, P_ANIMATABLE, IDS_R_INTEGER1, p_default, 1, p_range, -kIntLimit,
        kIntLimit, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1432, 1433, 1.0f, p_end,  //
        ParamID(11), "Integer Parameter 2", TYPE_INT, P_ANIMATABLE, IDS_R_INTEGER2, p_default, 1, p_range, -kIntLimit,
        kIntLimit, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1434, 1435, 1.0f, p_end,  //
        kInt3, "Integer Parameter 3", TYPE_INT, P_ANIMATABLE, IDS_R_INTEGER3, p_default, 10, p_range, -kIntLimit,
        kIntLimit, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1436, 1437, 1.0f, p_end,                 //
        kRandomSyncType, "Sync_Type", TYPE_INT, P_ANIMATABLE, IDS_R_SYNC_TYPE, p_default, 0,  //
        p_ui, TYPE_INTLISTBOX, 1210, 5, IDS_SYNC_ABSOLUTE_TIME, IDS_SYNC_EVENT_DURATION, IDS_SYNC_PARTICLE_AGE,
        IDS_SYNC_PARTICLE_LIFESPAN, IDS_SYNC_TIME_DATA_INPUT, p_vals, 0, 3, 1, 2, 4, p_end,  //
        kRandomSeed, "Random_Seed", TYPE_INT, P_ANIMATABLE, IDS_R_RANDOM_SEED, p_default, 23248, p_range, 1, 999999999,
        p_ui, TYPE_SPINNER, EDITTYPE_POS_INT, 1040, 1041, 1.0f, p_end,                                         //
        ParamID(15), "Use_E3", TYPE_BOOL, 0, IDS_R_USE_E3, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1506, p_end,  //
        ParamID(16), "Use_E4", TYPE_BOOL, 0, IDS_R_USE_E4, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1500, p_end,  //
        ParamID(17), "Use_E5", TYPE_BOOL, 0, IDS_R_USE_E5, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1503, p_end,  //
        ParamID(18), "Use_E6", TYPE_BOOL, 0, IDS_R_USE_E6, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1504, p_end,  //
        ParamID(19), "Use_E7", TYPE_BOOL, 0, IDS_R_USE_E7, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1505, p_end,  //
        kRandomIterations, "Iterations", TYPE_FLOAT, P_ANIMATABLE, IDS_R_ITERATIONS, p_default, 2.0f, p_range, 1.0f,
        10.0f, p_ui, TYPE_SPINNER, EDITTYPE_POS_FLOAT, 1403, 1404, 0.1f, p_end,  //
        p_end);
    return desc;
}

const SubopBlockDescs g_randomBlocks(RandomParamsDesc, &RandomDesc(), 7);

}  // namespace

ClassDesc2* GetPFSubopRandomDesc() { return &RandomDesc(); }

// Gives -1 for a pair that is not in the table. Init and CalculateData hand the result to the
// PFRandomGenLinker as it is, and an evaluation with an unknown distribution ends without an
// output channel.
int RandomGeneratorTypeOf(int output, int distribution) {
    const DistributionRow* d = FindDistribution(output, distribution);
    return d ? d->generator : -1;
}

namespace {

// Shows, hides, enables and labels the rollout's controls for the current
// parameters (command 100).
void RandomRolloutUpdate(HWND dialog, IParamBlock2* block) {
    // The rollout can be asked to update with no block behind it; the controls then stay as they
    // are.
    if (!block) return;
    const int output = block->GetInt(kRandomOutputType, 0);
    static const int kLists[3] = {1438, 1439, 1440};
    // A hidden list is disabled too, since the three lists share one rectangle. An output value
    // outside 0 to 2 hides all three.
    for (int k = 0; k < 3; ++k)
        ShowControl(dialog, kLists[k], k == output), EnableControl(dialog, kLists[k], k == output);
    int code = -1;
    // Relies on the three distribution parameters having consecutive ids in the order integer,
    // real, vector: output 1 reads kRandomIntegerDistribution + 1, the real one. The range test
    // keeps an unknown output from reading some other parameter as a distribution; the code then
    // stays -1, no row is found and the three parameter rows are greyed.
    if (output >= 0 && output <= 2) code = block->GetInt(ParamID(kRandomIntegerDistribution + output), 0);
    const DistributionRow* d = FindDistribution(output, code);
    static const char* const kStart[3] = {"Param1:", "Param2:", "Param3:"};
    for (int r = 0; r < 3; ++r) {
        const RowControls& row = kRows[r];
        // Null both when the distribution is unknown and when it has no parameter in this row;
        // either way the row keeps its neutral label and is disabled.
        const Role* role = d && d->roles[r].id >= 0 ? &d->roles[r] : nullptr;
        std::string label = kStart[r];
        if (role) {
            const char* name = GetString(role->name);
            // The label is the exposure name with a colon, so the second row reads "Peak:" for
            // Triangular and "Sigma:" for Normal. The test for null matters because a std::string
            // must not be built from a null pointer.
            label = std::string(name ? name : "") + ":";
        }
        SetControlText(dialog, row.label, label.c_str());
        EnableControl(dialog, row.label, role != nullptr);
        // Which spinner the row shows: integers for Integer output, else the
        // kind of the row's parameter (float for an unused row).
        const int* shown = row.real;
        // The order of the tests counts: with Integer output the row shows its integer spinner
        // even if it has no role, so the unused middle row appears as a greyed integer field and
        // not as a float one.
        if (output == kRandomInteger)
            shown = row.integer;
        else if (role && role->id >= kPos1 && role->id <= kPos3)
            shown = row.positive;
        else if (role && role->id == kRandomIterations)
            shown = kIterations;
        // With its E button pressed, the value comes from the socket, so the spinner remains
        // visible but cannot be edited.
        const bool driven = block->GetInt(ParamID(kRandomUseE3 + r), 0) != 0;
        // The pairs are told apart by address and not by content: `shown` points at one of these
        // very arrays. Rows 1 and 2 pass null for the iterations pair, which is skipped; without
        // that, they would hide or show the spinner that belongs to row 3.
        for (const int* pair : {row.integer, row.real, row.positive, r == 2 ? kIterations : nullptr}) {
            if (!pair) continue;
            for (int i = 0; i < 2; ++i) {
                ShowControl(dialog, pair[i], pair == shown);
                EnableControl(dialog, pair[i], pair == shown && role && !driven);
            }
        }
        // The button depends on the role alone and not on `driven`. If it were greyed together
        // with the spinners, a socket once switched on could not be switched off again here.
        EnableControl(dialog, row.button, role != nullptr);
        ColorSocketButton(dialog, row.button,
                          output == kRandomInteger ? CVNRawDataType::EqualInt : CVNRawDataType::EqualReal);
    }
    // The flags follow on from E3 by position: + 3 is E6, the sync type, and + 4 is E7, the seed.
    // A driven seed also disables the "New" button, because a number drawn there would compete
    // with the one from the socket.
    EnableControl(dialog, 1210, !block->GetInt(ParamID(kRandomUseE3 + 3), 0));
    const bool seedDriven = block->GetInt(ParamID(kRandomUseE3 + 4), 0) != 0;
    for (int id : {1040, 1041, 1042}) EnableControl(dialog, id, !seedDriven);
}

}  // namespace

// ---- the object ----

PFSubopRandom::PFSubopRandom(BOOL loading) : PFSubopValueBase({789, 864, 788}, kRandomSeed) {
    // When loading, and for Clone, which passes TRUE as well, the object stays without a parameter
    // block and without a NewRand call, as its contents come from elsewhere. Until then m_pblock
    // can be null, which is why the methods below test it.
    if (loading) return;
    // The block has to exist before NewRand runs, since the seed is a parameter of it
    // (kRandomSeed, named to the base class above).
    RandomDesc().MakeAutoParamBlocks(this);
    NewRand();
}

PFSubopRandom::~PFSubopRandom() = default;

ClassDesc* PFSubopRandom::GetClassDesc() { return &RandomDesc(); }
const char* PFSubopRandom::GetDefaultName() { return GetString(IDS_RANDOM_DEFAULT_NAME); }

// Constructed with TRUE so that no default block is made and no new seed is drawn for an object
// that CloneInto is about to fill.
RefTargetHandle PFSubopRandom::Clone(RemapDir& remap) { return CloneInto(new PFSubopRandom(TRUE), remap); }

CVNRawDataType PFSubopRandom::GetOutputType() {
    if (!m_pblock) return CVNRawDataType::Undef;
    switch (m_pblock->GetInt(kRandomOutputType, 0)) {
        case kRandomInteger:
            return CVNRawDataType::Int;
        case kRandomReal:
            return CVNRawDataType::Real;
        case kRandomVector:
            return CVNRawDataType::Vector;
        default:
            return CVNRawDataType::Undef;
    }
}

// Reads m_pblock without a test, so callers must have checked it. It returns the code of the list
// that belongs to the current output type; the other two keep their values and come back when the
// type is switched back.
int PFSubopRandom::CurrentDistribution() {
    switch (m_pblock->GetInt(kRandomOutputType, 0)) {
        case kRandomInteger:
            return m_pblock->GetInt(kRandomIntegerDistribution, 0);
        case kRandomReal:
            return m_pblock->GetInt(kRandomRealDistribution, 0);
        case kRandomVector:
            return m_pblock->GetInt(kRandomVectorDistribution, 0);
        default:
            return -1;
    }
}

// Takes the zero-based socket number, which is one less than the E number on the button: UseE(2)
// reads Use_E3 and UseE(6) reads Use_E7. Valid for sockets 2 to 6; 0 or 1 would read a parameter
// in front of the flags.
bool PFSubopRandom::UseE(int socket) {
    return m_pblock && m_pblock->GetInt(ParamID(kRandomUseE3 + socket - 2), 0) != 0;
}

bool PFSubopRandom::Init(IObject* container, Object* particleSystem, INode* systemNode) {
    // One linker serves every container of this item and is made for one generator type. It is
    // kept when later containers are initialised, and NotifyRefChanged drops it when the output
    // type or the distribution changes, so an existing one fits the current settings.
    if (!m_generators) {
        int type = m_pblock ? RandomGeneratorTypeOf(m_pblock->GetInt(kRandomOutputType, 0), CurrentDistribution()) : -1;
        m_generators = std::make_unique<PFRandomGenLinker>(type);
    }
    // Both results are stored before they are combined. Writing the calls directly into an &&
    // would skip the base class's Init whenever the generator could not be made.
    bool made = m_generators->InitContainer(container, GetRand());
    bool base = CVNSimpleSubOperator::Init(container, particleSystem, systemNode);
    return made && base;
}

bool PFSubopRandom::Release(IObject* container) {
    // The linker may be gone already, because a change of distribution resets it while containers
    // are still in use; there is then no generator left to remove.
    if (m_generators) m_generators->RemoveContainer(container);
    return CVNSimpleSubOperator::Release(container);
}

IObject* PFSubopRandom::GetCurrentState(IObject* container) {
    // The saved state of a Random item is the position of its random stream for this container.
    // Without a generator there is no such position, and the base class decides what to save.
    PFRandomBase* generator = m_generators ? m_generators->GetGenerator(container) : nullptr;
    if (!generator) return CVNSimpleSubOperator::GetCurrentState(container);
    IObject* created = CreateParticleIObject(kPFSimpleActionStateClassID);
    auto* state = dynamic_cast<PFSimpleActionState*>(created);
    if (!state) {
        // An object was created but is of another class, so it is released here; after the return
        // of null nobody else would hold a pointer to it.
        if (created) created->ReleaseIObject();
        return nullptr;
    }
    state->RandGeneratorSlot() = generator->Generator();
    return state;
}

void PFSubopRandom::SetCurrentState(IObject* object, IObject* container) {
    // The reverse of GetCurrentState. A state of another class, or a container that has no
    // generator yet, is ignored, so Init has to run for the container before its state is put
    // back.
    auto* state = dynamic_cast<PFSimpleActionState*>(object);
    PFRandomBase* generator = m_generators ? m_generators->GetGenerator(container) : nullptr;
    if (!state || !generator) return;
    // Init gave the container its generator from the current seed; the
    // stream goes on from the saved position (the seed stays, so the next
    // evaluation does not restart it).
    generator->Generator() = state->RandGeneratorSlot();
}

// ---- sockets ----

CVNRawDataType PFSubopRandom::GetInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    // Undef means that the socket is not in use with the present settings. Sockets 0 and 1 follow
    // the table row. Sockets 2 to 4 follow fixed lists of codes that have to say the same as the
    // row's roles: real code 7, Uniform, is left out of socket 3 because its second role is empty,
    // and code 0, Exponential, is missing from sockets 3 and 4 because it has a mean and nothing
    // more.
    int output = m_pblock->GetInt(kRandomOutputType, 0);
    int code = CurrentDistribution();
    const DistributionRow* d = FindDistribution(output, code);
    switch (i) {
        case 0:
            if (d && d->coordinate == Coordinate::Real) return CVNRawDataType::Real;
            if (d && d->coordinate == Coordinate::Vector) return CVNRawDataType::Vector;
            break;
        case 1:
            if (d && d->time) return CVNRawDataType::Time;
            break;
        case 2:
            // The button's flag comes before the distribution: a socket whose flag is off takes no
            // wire even if the distribution has a parameter there. A flag that is on counts for
            // nothing when the distribution has no such parameter.
            if (!UseE(2)) break;
            if (output == kRandomInteger) return CVNRawDataType::EqualInt;
            if (output == kRandomReal) return CVNRawDataType::EqualReal;
            if (output == kRandomVector && code >= 3 && code <= 7) return CVNRawDataType::EqualReal;
            break;
        case 3:
            if (!UseE(3)) break;
            if (output == kRandomReal && code >= 1 && code <= 9 && code != 7) return CVNRawDataType::EqualReal;
            if (output == kRandomVector && code >= 0 && code <= 7) return CVNRawDataType::EqualReal;
            break;
        case 4:
            if (!UseE(4)) break;
            if (output == kRandomInteger) return CVNRawDataType::EqualInt;
            if (output == kRandomReal && (code == 5 || code == 6 || code == 7 || code == 9))
                return CVNRawDataType::EqualReal;
            if (output == kRandomVector && (code == 3 || code == 6 || code == 7)) return CVNRawDataType::EqualReal;
            break;
        case 5:
            // Driving the sync type takes precedence over the time input. Both use this socket, so
            // with Use_E6 on it expects a sync type even if the stored sync type asks for time
            // data.
            if (UseE(5)) return CVNRawDataType::EqualSync;
            if (m_pblock->GetInt(kRandomSyncType, 0) == kSyncTimeDataInput) return CVNRawDataType::Time;
            break;
        case 6:
            if (UseE(6)) return CVNRawDataType::EqualSeed;
            break;
        default:
            break;
    }
    return CVNRawDataType::Undef;
}

int PFSubopRandom::NumInputs() {
    // The result is the highest socket in use plus one, looked for from the top down. Sockets
    // below it can still be Undef: with Use_E7 alone on a Normal distribution the count is 7
    // though just socket 6 takes a wire. Whoever walks the sockets must ask GetInputType for each,
    // as CalculateData does.
    if (!m_pblock) return 0;
    if (UseE(6)) return 7;
    if (UseE(5) || m_pblock->GetInt(kRandomSyncType, 0) == kSyncTimeDataInput) return 6;
    // The type is checked as well as the flag, because a flag stays set when the distribution
    // changes. With Use_E5 left on after a switch to Exponential, socket 4 has no type and is not
    // counted.
    for (int socket = 4; socket >= 2; --socket)
        if (UseE(socket) && GetInputType(socket) != CVNRawDataType::Undef) return socket + 1;
    const DistributionRow* d = FindDistribution(m_pblock->GetInt(kRandomOutputType, 0), CurrentDistribution());
    // A row with a time also has a coordinate on socket 0, so testing the time first gives the
    // larger count.
    if (d && d->time) return 2;
    if (d && d->coordinate != Coordinate::None) return 1;
    return 0;
}

void PFSubopRandom::SetInputNode(int i, ReferenceTarget* source) {
    // Has to be read before the base class stores the new source; ShareSocket needs the former one
    // as well as the new.
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    // Sockets 0 and 1 carry particle data and share no controllers. Setting the same source again
    // changes nothing and leaves the existing links alone.
    if (source == before || !m_pblock || i < 2 || i > 6) return;
    // In this mode socket 5 delivers times for the particles and not a sync type, so there is no
    // controller to share.
    if (i == 5 && !UseE(5) && m_pblock->GetInt(kRandomSyncType, 0) == kSyncTimeDataInput) return;
    // The links depend on the source: the one wired, or one an instance wires.
    ReferenceTarget* from = source ? source : InstanceInputNode(i);

    // Four is the largest number needed: socket 4 links its float, its positive float, its integer
    // and the iterations.
    ControllerLink links[4];
    int n = 0;
    if (i <= 4) {
        // Turns the socket into the number of the parameter set. Socket 2 gives k = 1 and the ids
        // 4, 7 and 10; socket 4 gives k = 3 and 6, 9 and 12.
        int k = i - 1;
        // The upstream Parameter's value parameter: its first exposed one;
        // integer and time values drive the float parameters through its float.
        ParamID v = 2;
        // With no source, or one that exposes nothing, the source id stays 2, the float value of a
        // Parameter. An angle, percent or world value (1, 4 or 6) is used under its own id.
        if (from) {
            if (ICVNDataExposure* exposure = GetDataExposureInterface(from)) {
                BlockID block = 0;
                ParamID id = 2;
                if (exposure->GetExposedParam(0, block, id)) v = id;
            }
            if (v == 3 || v == 5) v = 2;
        }
        // The source is linked to the float, the positive and the integer parameter of the set,
        // whichever of them the current distribution reads. A later change of distribution or
        // output type thus finds its parameter linked already. The integer one takes the source's
        // integer value, id 3, whatever the source exposes.
        links[n++] = {v, ParamID(k + 3)};
        links[n++] = {v, ParamID(k + 6)};
        links[n++] = {3, ParamID(k + 9)};
        if (i == 4) links[n++] = {v, kRandomIterations};
    } else {
        // On the source side 9 and 10 are the Parameter's sync type and random seed, two of the
        // ids it keeps fixed for this sharing.
        links[n++] = i == 5 ? ControllerLink{9, kRandomSyncType} : ControllerLink{10, kRandomSeed};
    }
    ShareSocket(*this, i, source, before, std::span<const ControllerLink>(links, std::size_t(n)));
}

// ---- exposure ----

namespace {

// Fills `out` in the order of the roles, followed by the sync type and the seed, and returns how
// many entries it wrote. Five is the upper bound: three roles and those two. A parameter driven
// through its socket is left out, since its value is set on the source. For Triangular with Use_E4
// on the list is Minimum, Maximum, sync type, seed, so n is 4.
int ExposedOf(PFSubopRandom& item, IParamBlock2* block, int distribution, ExposedParam (&out)[5]) {
    int n = 0;
    const DistributionRow* d = FindDistribution(block->GetInt(kRandomOutputType, 0), distribution);
    auto use = [block](int socket) { return block->GetInt(ParamID(kRandomUseE3 + socket - 2), 0) != 0; };
    if (d)
        for (int k = 0; k < 3; ++k)
            if (d->roles[k].id >= 0 && !use(k + 2)) out[n++] = {d->roles[k].name, d->roles[k].id};
    // Also left out when the sync type is the time input, because choosing another entry from
    // outside would take away the socket that carries the times.
    if (!use(5) && block->GetInt(kRandomSyncType, 0) != kSyncTimeDataInput)
        out[n++] = {IDS_EXPOSE_SYNC_BY_TYPE, kRandomSyncType};
    if (!use(6)) out[n++] = {IDS_EXPOSE_RANDOM_SEED, kRandomSeed};
    (void)item;
    return n;
}

}  // namespace

int PFSubopRandom::NumExposedParams() {
    if (!m_pblock) return 0;
    ExposedParam entries[5];
    // Counts by filling the same list that GetExposedParam reads, so the count and the indices
    // agree for any setting.
    return ExposedOf(*this, m_pblock, CurrentDistribution(), entries);
}

const char* PFSubopRandom::GetExposedParam(int i, BlockID& block, ParamID& id) {
    // The item has a single parameter block, number 0; it is set even when null is returned.
    block = 0;
    if (!m_pblock) return nullptr;
    ExposedParam entries[5];
    const int n = ExposedOf(*this, m_pblock, CurrentDistribution(), entries);
    return ExposedParamAt(std::span(entries, static_cast<std::size_t>(n)), i, id);
}

// Socket E6 drives the sync type.
int PFSubopRandom::NumChoices() { return SyncTypeChoiceCount(m_pblock, kRandomSyncType, ParamID(kRandomUseE3 + 3)); }

// ---- box text ----

bool PFSubopRandom::GetDynamicName(CStr& name, bool& timeDependent) {
    timeDependent = false;
    if (!m_pblock) return false;
    const DistributionRow* d = FindDistribution(m_pblock->GetInt(kRandomOutputType, 0), CurrentDistribution());
    // An unknown distribution leaves `name` untouched but still reports success.
    if (!d) return true;
    TimeValue now = CurrentTime();
    // The text is the distribution's word with its arguments in brackets: a new item switched to
    // Integer shows "Uniform(1, 10)". Noise V+T begins "Noise(V1, T2, " and goes on with scale and
    // strength, the marks standing for the sockets that deliver the vector and the time.
    std::string text = GetString(d->word) ? GetString(d->word) : "";
    text += "(";
    if (d->coordinate != Coordinate::None) {
        text += GetString(d->coordinate == Coordinate::Real ? IDS_M_R1 : IDS_M_V1);
        if (d->time) text += std::string(", ") + GetString(IDS_M_T2);
        text += ", ";
    }
    // Separators are placed in front of the second and later numbers. The socket marks above end
    // with their own comma, so the first number needs none in either case.
    bool first = true;
    for (const Role& role : d->roles) {
        if (role.id < 0) continue;
        bool animated = IsAnimatedController(m_pblock->GetController(role.id));
        // One animated parameter is enough to make the whole text depend on time; its number also
        // gets the animation mark, as it is the value at the current time and nothing more.
        timeDependent = timeDependent || animated;
        // The parameter's own type decides how it is read and written, so integer bounds appear
        // without a decimal part.
        std::string number = IsIntParamType(m_pblock->GetParameterType(role.id))
                                 ? std::to_string(m_pblock->GetInt(role.id, now))
                                 : RealText(m_pblock->GetFloat(role.id, now));
        text += (first ? "" : ", ") + number + (animated ? kAnimatedMark : "");
        first = false;
    }
    text += ")";
    name = text.c_str();
    return true;
}

// ---- parameter changes ----

RefResult PFSubopRandom::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                          RefMessage message) {
    // The cast to ReferenceTarget comes before the conversion to a number. With several base
    // classes, the address of the object can differ from one base to another, and the message
    // should carry the one address by which the item is known as a reference target.
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        ParamID id = m_pblock->LastNotifyParamID();
        // Whether an undo record is open is noted before the calls below and passed on to the
        // helpers that deal with the wires.
        bool holding = theHold.Holding();
        switch (id) {
            case kRandomOutputType:
            case kRandomRealDistribution:
            case kRandomVectorDistribution:
                // The old generators are of the wrong class for the new distribution. They are not
                // rebuilt here: CalculateData makes them at the next evaluation, if no Init comes
                // first. The random streams then start again from the seed.
                m_generators.reset();
                RefreshUI(kRolloutCommandLayout);
                InputTypesChanged(*this, holding);
                break;
            // Separate from the group above because the integer list has a single entry: the
            // socket types cannot change with it and the wires need no check.
            case kRandomIntegerDistribution:
                m_generators.reset();
                RefreshUI(kRolloutCommandLayout);
                break;
            case kRandomSyncType:
                RefreshUI(kRolloutCommandLayout);
                SyncTypeChanged(*this, holding, UseE(5));
                break;
            default:
                // Covers the five flags Use_E3 to Use_E7, which have consecutive ids. Each
                // switches the type of one socket between Undef and a shared kind, so wires that
                // no longer fit have to be looked at.
                if (id >= kRandomUseE3 && id < kRandomUseE3 + 5) {
                    RefreshUI(kRolloutCommandLayout);
                    InputTypesChanged(*this, holding);
                }
                break;
        }
        // Sent for every parameter of the block, as the box text may show any of the numbers.
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged) {
        // The wires are checked only while an undo record is open, so that what the check changes
        // belongs to the user's operation.
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else {
        bool handled = false;
        // A message that the shared helper has dealt with ends here with its result; everything
        // else, parameter changes included, goes on to the base class at the end.
        RefResult result = HandleValueRolloutMessages(*this, partID, message, handled);
        if (handled) return result;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

// ---- evaluation ----

namespace {

// A parameter of the distribution: read once at the step's end, or per
// particle at its sync time when it is animated and times are in use; the
// value is written into the generator whenever it is read.
struct LiveRole {
    // Points into the static distributions table, so the pointer stays good when the vector of
    // live roles grows and moves its elements.
    const Role* role;
    SampledParam sampled;
    bool perParticle;
};

// Left without a definition on purpose of the template: an output type that has no specialisation
// stops the compilation instead of picking a wrong channel interface.
template <class Out>
struct OutputTraits;
template <>
struct OutputTraits<int> {
    using Write = IParticleChannelIntW;
    static constexpr ULONG kClass = kIntChannelClassWord, kWord = kIntChannelWord;
};
template <>
struct OutputTraits<float> {
    using Write = IParticleChannelFloatW;
    static constexpr ULONG kClass = kFloatChannelClassWord, kWord = kFloatChannelWord;
};
template <>
struct OutputTraits<Point3> {
    using Write = IParticleChannelPoint3W;
    static constexpr ULONG kClass = kPoint3ChannelClassWord, kWord = kPoint3ChannelWord;
};

// What the loops need besides the generator.
struct Pass {
    // The members point at local variables of CalculateData, so a Pass must not be kept beyond
    // that call. `syncTimes` is null when no times were fetched; that is no danger to ParamsAt,
    // because a role gets on the live list only if there are times, and with an empty list the
    // pointer is not read.
    const ValueFrame* frame;
    std::vector<LiveRole>* live;  // only the per-particle roles
    const TimeValue* syncTimes;
    PFRandomBase* generator;
    // Has to run right before the value of particle i is made. The generator keeps what is written
    // to it, so the numbers of one particle would otherwise be used for the next.
    void ParamsAt(int i) const {
        for (LiveRole& r : *live) r.role->apply(*generator, r.sampled.Float(syncTimes[i]));
    }
};

// The draws of a distribution into the particles that pass, in index order.
template <class Gen, class Out>
void FillDraws(Gen& g, std::span<Out> out, const Pass& pass, int count) {
    // Each output type takes the generators of its value type only.
    if constexpr (!std::is_same_v<Out, decltype(g.Generate())>) {
        // FillDistribution names every drawing generator for each of the three output types, so
        // combinations such as a vector generator with a float channel are compiled too. This
        // branch turns them into empty functions; without it their conversions would not compile.
        // The table does not pair them at run time.
        return;
    } else {
        const bool perParticle = !pass.live->empty();
        const IParticleChannelBoolR* filter = pass.frame->filter;
        // The common case, with no filter and no per-particle parameter, gets a loop free of
        // tests.
        if (!perParticle && !filter) {
            for (int i = 0; i < count; ++i) out[std::size_t(i)] = Out(g.Generate());
            return;
        }
        for (int i = 0; i < count; ++i) {
            // A particle that does not pass takes no number from the stream. If particle 0 is
            // filtered out, particle 1 gets the first draw, so a particle's value depends on how
            // many before it passed. Its own slot in the channel is left as it was created.
            if (filter && !filter->GetValue(i)) continue;
            if (perParticle) pass.ParamsAt(i);
            out[std::size_t(i)] = Out(g.Generate());
        }
    }
}

// Noise and turbulence of the socket data: one global value for global
// inputs, else one per passing particle.
template <class Out, class Value>
void FillNoise(typename OutputTraits<Out>::Write* write, IObject* coordinateData, IObject* timeData,
               bool realCoordinate, const Pass& pass, int count, Value value) {
    // Only the interface that the distribution calls for is requested; the other pointer stays
    // null, and the code below tells the two cases apart by that.
    auto* reals =
        realCoordinate
            ? static_cast<IParticleChannelFloatR*>(coordinateData->GetInterface(ParticleReadID(kFloatChannelWord)))
            : nullptr;
    auto* points =
        realCoordinate
            ? nullptr
            : static_cast<IParticleChannelPoint3R*>(coordinateData->GetInterface(ParticleReadID(kPoint3ChannelWord)));
    auto* times = timeData ? static_cast<IParticleChannelPTVR*>(timeData->GetInterface(ParticleReadID(kPTVChannelWord)))
                           : nullptr;
    // If the data lacks the expected channel nothing is written, and the channel keeps the values
    // it was created with.
    if ((!reals && !points) || (timeData && !times)) return;
    // A real coordinate is put on the x axis with y and z at zero, so the callers can use one
    // function signature and the one-dimensional noise simply reads p.x.
    auto coordinate = [&](int i) { return reals ? Point3(reals->GetValue(i), 0.0f, 0.0f) : points->GetValue(i); };
    // Time enters the noise as a float count of ticks. Without a time socket it is 0, and the
    // functions that take no time ignore it.
    auto timeAt = [&](int i) { return times ? times->GetValue(i).AsFloatTicks() : 0.0f; };
    bool coordinateGlobal = reals ? reals->IsGlobal() : points->IsGlobal();
    // Both inputs have to be global before a single value will do: a shared position with a time
    // of its own for each particle still gives different results. The filter has no part in this,
    // as one value stands for the whole channel. The live list is empty in this case, because
    // CalculateData uses the same condition to read the parameters at the step's end.
    if (coordinateGlobal && (!times || times->IsGlobal())) {
        write->SetValue(value(coordinate(0), timeAt(0)));
        return;
    }
    const bool perParticle = !pass.live->empty();
    std::span<Out> out = write->GetWritableValues();
    for (int i = 0; i < count; ++i) {
        // Unlike a random draw, the noise value depends on the inputs and not on the order, so
        // skipping particles here does not alter the values of the others.
        if (!pass.frame->Passes(i)) continue;
        if (perParticle) pass.ParamsAt(i);
        out[std::size_t(i)] = value(coordinate(i), timeAt(i));
    }
}

// Whether socket data of a real, vector or time channel holds one value.
bool IsGlobalData(IObject* data) {
    // Missing data does not count as global. The channels are tried in turn and the first one
    // found decides.
    if (!data) return false;
    if (auto* r = data->GetInterface(ParticleReadID(kFloatChannelWord)))
        return static_cast<IParticleChannelFloatR*>(r)->IsGlobal();
    if (auto* p = data->GetInterface(ParticleReadID(kPoint3ChannelWord)))
        return static_cast<IParticleChannelPoint3R*>(p)->IsGlobal();
    if (auto* t = data->GetInterface(ParticleReadID(kPTVChannelWord)))
        return static_cast<IParticleChannelPTVR*>(t)->IsGlobal();
    return false;
}

// The type is resolved once, outside the loop, so that FillDraws is compiled for each concrete
// generator and calls its Generate directly. A distribution that draws numbers needs a case here
// besides its table row; without one it falls to the default and the channel keeps its initial
// values. Noise and turbulence do not come this way, as CalculateData handles them itself.
template <class Out>
void FillDistribution(int type, typename OutputTraits<Out>::Write* write, const Pass& pass, int count) {
    std::span<Out> out = write->GetWritableValues();
    PFRandomBase& g = *pass.generator;
    switch (type) {
        case kExpRandGenerator:
            FillDraws(As<PFExpRandGenerator>(g), out, pass, count);
            break;
        case kGausRandGenerator:
            FillDraws(As<PFGausRandGenerator>(g), out, pass, count);
            break;
        case kWeibullRandGenerator:
            FillDraws(As<PFWeibullRandGenerator>(g), out, pass, count);
            break;
        case kTriangRandGenerator:
            FillDraws(As<PFTriangRandGenerator>(g), out, pass, count);
            break;
        case kUniformRealRandGenerator:
            FillDraws(As<PFUniformRealRandGenerator>(g), out, pass, count);
            break;
        case kUniformIntRandGenerator:
            FillDraws(As<PFUniformIntRandGenerator>(g), out, pass, count);
            break;
        case kUniformVectorRandGenerator:
            FillDraws(As<PFUniformVectorRandGenerator>(g), out, pass, count);
            break;
        case kGausRandVectorGenerator:
            FillDraws(As<PFGausRandVectorGenerator>(g), out, pass, count);
            break;
        case kRandSphSurfaceVectorGenerator:
            FillDraws(As<PFRandSphSurfaceVectorGenerator>(g), out, pass, count);
            break;
        case kRandSphVolumeVectorGenerator:
            FillDraws(As<PFRandSphVolumeVectorGenerator>(g), out, pass, count);
            break;
        default:
            break;
    }
}

}  // namespace

bool PFSubopRandom::CalculateData(IObject* container, ICVNGlobalData* globals) {
    // To be called once per evaluation of a container: neither an output nor the valid mark may be
    // there yet. The later exits differ in what they leave behind. Some return false without the
    // mark, while noData sets it and returns true, which records that the item was evaluated and
    // has nothing to give.
    if (outputData(container)) HostAssert(kSourceName, 1319);
    if (validData(container)) HostAssert(kSourceName, 1320);
    if (!container || !m_pblock || !globals) return false;

    // Used where the inputs are in order as far as wiring goes but deliver nothing. The mark keeps
    // the result from being taken for one that has not been worked out yet.
    auto noData = [&] {
        _validData(container) = true;
        return true;
    };
    ValueFrame frame;
    frame.channels = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    if (!frame.channels || !amount) return false;
    frame.count = amount->Count();
    if (frame.count <= 0) return false;
    const int used = NumInputs();
    // A socket in use without a wire is a failure and not an empty result, so the valid mark stays
    // off. Sockets of type Undef below the highest one are passed over.
    for (int i = 0; i < used; ++i)
        if (GetInputType(i) != CVNRawDataType::Undef && !GetInputNode(i)) return false;

    ReferenceTarget* filterItem = GetFilterNode();
    IObject* filterData = GetFilterData(container, globals);
    auto* filter = filterData
                       ? static_cast<IParticleChannelBoolR*>(filterData->GetInterface(ParticleReadID(kBoolChannelWord)))
                       : nullptr;
    // A filter that is wired but gives no boolean data lets no particle through. Treating it like
    // a missing filter would do the opposite and fill every particle.
    if (filterItem && !filter) return noData();
    // A global filter is one answer for all particles. False ends the evaluation here; true is the
    // same as no filter, and clearing the pointer lets FillDraws take its short loop.
    if (filter && filter->IsGlobal()) {
        if (!filter->GetValue()) return noData();
        filter = nullptr;
    }
    frame.filter = filter;

    // The data of the sockets that carry particle data.
    IObject* socketData[7] = {};
    for (int i = 0; i < used; ++i) {
        // The kinds outside this range, such as the shared integer, real, sync and seed kinds,
        // work through common controllers and have no data to fetch. For the others missing data
        // ends the evaluation, since no value could be computed from it.
        int type = GetInputType(i).Type();
        if (type < CVNRawDataType::Bool || type > CVNRawDataType::Object) continue;
        ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(i));
        socketData[i] = source ? source->GetData(container, globals) : nullptr;
        if (!socketData[i]) return noData();
    }

    const int output = m_pblock->GetInt(kRandomOutputType, 0);
    frame.end = globals->GetTimeEnd();
    frame.t = frame.end.Tick();
    const TimeValue t = frame.t;
    // The seed is read at time 0 and not at the current step. If its value changed along the
    // animation, SetSeed below would see a new seed and start the stream again in the middle of
    // the run.
    const int seed = m_pblock->GetInt(kRandomSeed, 0);
    const int syncType = m_pblock->GetInt(kRandomSyncType, t);
    // Without readable times on socket 5 this mode has nothing to sample at, so the item gives no
    // data instead of falling back on the step's end.
    if (syncType == kSyncTimeDataInput) {
        frame.timeData =
            socketData[5]
                ? static_cast<IParticleChannelPTVR*>(socketData[5]->GetInterface(ParticleReadID(kPTVChannelWord)))
                : nullptr;
        if (!frame.timeData) return noData();
    }
    // A change of output type or distribution drops the generators while the
    // system runs on without a new initialisation: make the table and this
    // container's generator again, of the current kind, from the seed.
    if (!m_generators)
        m_generators = std::make_unique<PFRandomGenLinker>(RandomGeneratorTypeOf(output, CurrentDistribution()));
    // The linker may be new, or may not know this container because it was made for another one.
    // An existing generator is kept, so its stream goes on from the last step.
    if (!m_generators->HasContainer(container)) m_generators->CreateGenerator(container, GetRand());
    PFRandomBase* generator = m_generators->GetGenerator(container);
    if (!generator) return noData();

    // CreateSizedChannel returns the channel object and hands its write interface back through
    // this pointer. The pointer is cast further down to the interface of the same output type,
    // which is why the two switches have to agree.
    BaseInterface* write = nullptr;
    IObject* channel = nullptr;
    switch (output) {
        case kRandomInteger:
            channel = CreateSizedChannel(kIntChannelClassWord, kIntChannelWord, frame.count, write);
            break;
        case kRandomReal:
            channel = CreateSizedChannel(kFloatChannelClassWord, kFloatChannelWord, frame.count, write);
            break;
        case kRandomVector:
            channel = CreateSizedChannel(kPoint3ChannelClassWord, kPoint3ChannelWord, frame.count, write);
            break;
        default:
            break;
    }
    // Here the mark is set although the result is false, so this failure counts as an evaluation
    // that was made.
    if (!channel) {
        _validData(container) = true;
        return false;
    }
    // Failures from here on give no data rather than a channel of defaults.
    auto dropChannel = [&] {
        // The channel has not been stored with the container yet, so this function still has to
        // release it. Each exit between its creation and the assignment to _outputData must go
        // through here, or the channel would leak.
        channel->ReleaseIObject();
        return noData();
    };

    const DistributionRow* d = FindDistribution(output, CurrentDistribution());
    if (output == kRandomInteger && m_pblock->GetInt(kRandomIntegerDistribution, 0) != 0) d = nullptr;
    // This is the guard for the unchecked casts that follow, in the roles and in the fill loops:
    // nothing touches the generator as a concrete class until its type is known to match the row.
    if (!d || generator->Type() != d->generator) return dropChannel();

    // Parameters: animated ones are read per particle when sync times are in
    // use; the others once at the step's end, straight into the generator.
    std::vector<LiveRole> live;
    // Sync times are worked out for each particle, which is worth the effort only if some
    // parameter is animated; with constant ones the sync type makes no difference.
    bool anyAnimated = false;
    for (const Role& role : d->roles)
        if (role.id >= 0) anyAnimated = anyAnimated || IsAnimatedController(m_pblock->GetController(role.id));
    std::vector<TimeValue> syncTimes;
    // With absolute time all particles share the step's end, so no table is needed. An empty
    // vector is what tells the code below to read the parameters once.
    if (syncType != kSyncAbsoluteTime && anyAnimated) {
        Tab<TimeValue> table;
        if (!GetSyncTimes(syncType, container, frame.channels, globals->GetActionNode(), frame.count, table,
                          frame.filter, frame.timeData))
            return dropChannel();
        syncTimes.assign(table.Addr(0), table.Addr(0) + table.Count());
    }
    // Noise of global inputs has no particle to sample at: its parameters
    // are read at the step's end.
    bool globalNoise = false;
    if (d->coordinate != Coordinate::None) {
        // The same test that FillNoise makes for its single value. A row without a time needs only
        // a global coordinate.
        globalNoise = IsGlobalData(socketData[0]) && (!d->time || IsGlobalData(socketData[1]));
    }
    for (const Role& role : d->roles) {
        if (role.id < 0) continue;
        bool animated = IsAnimatedController(m_pblock->GetController(role.id));
        // Take Normal with an animated sigma, a constant mean and the particle age as sync type:
        // sigma goes on the live list and is written again for each particle, the mean is written
        // once here. If the sync type were absolute time, both would be written here.
        if (animated && !syncTimes.empty() && !globalNoise) {
            live.push_back(LiveRole{&role, SampledParam(m_pblock, role.id), true});
        } else {
            // Read as a float for integer parameters too, because that is what `apply` takes; the
            // Integer row rounds it back.
            role.apply(*generator, m_pblock->GetFloat(role.id, t));
        }
    }
    // The stream (and a noise generator's tables) restart only for a new seed.
    generator->SetSeed(seed);

    Pass pass{&frame, &live, syncTimes.empty() ? nullptr : syncTimes.data(), generator};
    const int count = frame.count;
    IObject* coordinates = socketData[0];
    // Rows without a time pass null, which FillNoise takes as time 0 and not as an error.
    IObject* times = d->time ? socketData[1] : nullptr;
    bool realCoordinate = d->coordinate == Coordinate::Real;
    // The generator type fixes both the function called and the value type, and the table ties it
    // to the output for which the channel was made; the casts of `write` rest on that. In each
    // case the lambda holds a reference to the container's own generator, so the parameters that
    // ParamsAt writes are in force for the next call.
    switch (d->generator) {
        case kNoise1DGenerator: {
            // The one noise that can read a float coordinate, and so the one case that passes on
            // realCoordinate; the others read vectors and pass false.
            auto& g = As<PFNoise1DGenerator>(*generator);
            FillNoise<float>(static_cast<IParticleChannelFloatW*>(write), coordinates, times, realCoordinate, pass,
                             count, [&g](const Point3& p, float) { return g.Noise(p.x); });
            break;
        }
        case kNoise3DGenerator: {
            auto& g = As<PFNoise3DGenerator>(*generator);
            FillNoise<float>(static_cast<IParticleChannelFloatW*>(write), coordinates, times, false, pass, count,
                             [&g](const Point3& p, float) { return g.Noise(p); });
            break;
        }
        case kNoise4DGenerator: {
            auto& g = As<PFNoise4DGenerator>(*generator);
            FillNoise<float>(static_cast<IParticleChannelFloatW*>(write), coordinates, times, false, pass, count,
                             [&g](const Point3& p, float w) { return g.Noise(p, w); });
            break;
        }
        case kTurbulenceGenerator: {
            auto& g = As<PFTurbulenceGenerator>(*generator);
            FillNoise<float>(static_cast<IParticleChannelFloatW*>(write), coordinates, times, false, pass, count,
                             [&g](const Point3& p, float) { return g.Turbulence(p); });
            break;
        }
        case kTurbulence4DGenerator: {
            auto& g = As<PFTurbulence4DGenerator>(*generator);
            FillNoise<float>(static_cast<IParticleChannelFloatW*>(write), coordinates, times, false, pass, count,
                             [&g](const Point3& p, float w) { return g.Turbulence(p, w); });
            break;
        }
        // From here on the results are vectors and go into a Point3 channel. The pattern is
        // otherwise the one of the real cases: the V kinds ignore the time argument and the V+T
        // kinds use it as a fourth coordinate.
        case kNoise3DVecGenerator: {
            auto& g = As<PFNoise3DVecGenerator>(*generator);
            FillNoise<Point3>(static_cast<IParticleChannelPoint3W*>(write), coordinates, times, false, pass, count,
                              [&g](const Point3& p, float) { return g.Noise(p); });
            break;
        }
        case kNoise4DVecGenerator: {
            auto& g = As<PFNoise4DVecGenerator>(*generator);
            FillNoise<Point3>(static_cast<IParticleChannelPoint3W*>(write), coordinates, times, false, pass, count,
                              [&g](const Point3& p, float w) { return g.Noise(p, w); });
            break;
        }
        case kTurbulenceVecGenerator: {
            auto& g = As<PFTurbulenceVecGenerator>(*generator);
            FillNoise<Point3>(static_cast<IParticleChannelPoint3W*>(write), coordinates, times, false, pass, count,
                              [&g](const Point3& p, float) { return g.Turbulence(p); });
            break;
        }
        case kTurbulence4DVecGenerator: {
            auto& g = As<PFTurbulence4DVecGenerator>(*generator);
            FillNoise<Point3>(static_cast<IParticleChannelPoint3W*>(write), coordinates, times, false, pass, count,
                              [&g](const Point3& p, float w) { return g.Turbulence(p, w); });
            break;
        }
        // The distributions that draw from the random stream. The output type picks the channel
        // interface, and FillDistribution then picks the generator class.
        default:
            if (output == kRandomInteger)
                FillDistribution<int>(d->generator, static_cast<IParticleChannelIntW*>(write), pass, count);
            else if (output == kRandomReal)
                FillDistribution<float>(d->generator, static_cast<IParticleChannelFloatW*>(write), pass, count);
            else
                FillDistribution<Point3>(d->generator, static_cast<IParticleChannelPoint3W*>(write), pass, count);
            break;
    }

    // Once stored, the channel belongs to the container's results and must no longer be released
    // here. Output and mark are set together at the very end, so a half-filled channel is not
    // found by anyone who asks for the data.
    _outputData(container) = channel;
    _validData(container) = true;
    UpdateShowData(t);
    return true;
}

}  // namespace SubOperators
