// The module's class list: the classes LibClassDesc hands to the host, in
// this order. Class ids and internal names are stored in scene and preset
// files, and the host lists classes in module order, so the order is fixed:
//
//   0 ParticleChannelComplex    9 PFSubopOutputTest    18 PFSubopAmountChange
//   1 ParticleChannelPair      10 PFSubopConvert       19 PFSubopCondition
//   2 ParticleChannelTest      11 PFSubopFunction      20 PFSubopPickObject
//   3 PFSubopInputStandard     12 PFSubopValue         21 PFSubopGeometry
//   4 PFSubopInputCustom       13 PFSubopVector        22 PFSubopNotes
//   5 PFSubopInputProxy        14 PFSubopObject        23 PFSubopParameter
//   6 PFSubopOutputStandard    15 PFSubopIcon          24 PFSubopParticles
//   7 PFSubopOutputNew         16 PFSubopSwitch        25 PFSubopPipe
//   8 PFSubopOutputCustom      17 PFSubopRandom        26 PFDataViewGroup
//
// Each class adds ONE line below, SUBOPS_CLASS(<its descriptor getter>), at
// its place in that order (the getter is `ClassDesc2* GetXxxDesc()` in
// namespace SubOperators; the three channel classes, whose descriptors are
// the particle engine's kind, use SUBOPS_CHANNEL_CLASS with a `ClassDesc*`
// getter). Only classes that exist are listed; the list
// reaches its 27 entries as the classes are written.
//
// This file is included twice by CorvaneSubops.cpp with different
// definitions of SUBOPS_CLASS (declarations, then the table); it has no
// include guard on purpose.

SUBOPS_CHANNEL_CLASS(GetParticleChannelComplexDesc)
SUBOPS_CHANNEL_CLASS(GetParticleChannelPairDesc)
SUBOPS_CHANNEL_CLASS(GetParticleChannelTestDesc)
SUBOPS_CLASS(GetPFSubopInputStandardDesc)
SUBOPS_CLASS(GetPFSubopInputCustomDesc)
SUBOPS_CLASS(GetPFSubopInputProxyDesc)
SUBOPS_CLASS(GetPFSubopOutputStandardDesc)
SUBOPS_CLASS(GetPFSubopOutputNewDesc)
SUBOPS_CLASS(GetPFSubopOutputCustomDesc)
SUBOPS_CLASS(GetPFSubopOutputTestDesc)
SUBOPS_CLASS(GetPFSubopConvertDesc)
SUBOPS_CLASS(GetPFSubopFunctionDesc)
SUBOPS_CLASS(GetPFSubopValueDesc)
SUBOPS_CLASS(GetPFSubopVectorDesc)
SUBOPS_CLASS(GetPFSubopObjectDesc)
SUBOPS_CLASS(GetPFSubopIconDesc)
SUBOPS_CLASS(GetPFSubopSwitchDesc)
SUBOPS_CLASS(GetPFSubopRandomDesc)
SUBOPS_CLASS(GetPFSubopAmountChangeDesc)
SUBOPS_CLASS(GetPFSubopConditionDesc)
SUBOPS_CLASS(GetPFSubopPickObjectDesc)
SUBOPS_CLASS(GetPFSubopGeometryDesc)
SUBOPS_CLASS(GetPFSubopNotesDesc)
SUBOPS_CLASS(GetPFSubopParameterDesc)
SUBOPS_CLASS(GetPFSubopParticlesDesc)
SUBOPS_CLASS(GetPFSubopPipeDesc)
SUBOPS_CLASS(GetPFDataViewGroupDesc)
