// The identifiers of the particle engine: interface ids of channels,
// containers, actions and systems, the channel classes, and the numbers of the
// standard channels.
//
// A standard channel number N names three ids: its read interface
// (N, 0x1eb34500), its write interface (N, 0x1eb34501) and, for the channel
// classes, the class (N, 0x1eb34100). The same first word can mean a channel
// and a class of another kind (0x74f93b08 is the acceleration channel and the
// precise-time class), so every look-up compares both words.
#pragma once

#include "host/base/ClassID.h"

constexpr ULONG kParticleClassWord = 0x1eb34100;
constexpr ULONG kParticleChannelBaseWord = 0x1eb34400;
constexpr ULONG kParticleReadWord = 0x1eb34500;
constexpr ULONG kParticleWriteWord = 0x1eb34501;
constexpr ULONG kParticleContainerWord = 0x1eb34600;
constexpr ULONG kParticleSystemWord = 0x1eb34700;

constexpr Interface_ID ParticleReadID(ULONG number) { return Interface_ID(number, kParticleReadWord); }
constexpr Interface_ID ParticleWriteID(ULONG number) { return Interface_ID(number, kParticleWriteWord); }
constexpr Class_ID ParticleChannelClassID(ULONG number) { return Class_ID(number, kParticleClassWord); }

// ---- channel base, amount and container interfaces ----
constexpr Interface_ID PARTICLECHANNEL_INTERFACE(0x74f93b00, kParticleChannelBaseWord);
constexpr Interface_ID PARTICLECHANNELAMOUNTR_INTERFACE(0x74f93b00, kParticleReadWord);
constexpr Interface_ID PARTICLECHANNELAMOUNTW_INTERFACE(0x74f93b00, kParticleWriteWord);
constexpr Interface_ID CHANNELCONTAINER_INTERFACE(0x74f93c00, kParticleContainerWord);

// The super class of channel classes and containers, and the sub-class id
// that every channel descriptor answers.
constexpr SClass_ID PARTICLE_CHANNEL_SUPERCLASS = 0x200;
constexpr Class_ID kParticleChannelSubClassID(0x74f93a01, 0x1eb34001);

// The particle container is a class of its own, created by class id when a
// cache or a scene recreates it. Its id is this host's.
constexpr Class_ID kParticleContainerClassID(0x74f93c00, kParticleClassWord);

// ---- typed interfaces: class defaults of the value channels ----
constexpr ULONG kFloatChannelWord = 0x74f93c00;
constexpr ULONG kIntChannelWord = 0x74f93c01;
constexpr ULONG kIDChannelWord = 0x74f93c02;  // this host's: particle index + birth index
constexpr ULONG kPoint3ChannelWord = 0x74f93c03;
constexpr ULONG kBoolChannelWord = 0x74f93c04;
constexpr ULONG kNewChannelWord = 0x74f93c05;  // this host's: new-in-event flags
constexpr ULONG kPTVChannelWord = 0x74f93c07;
constexpr ULONG kMeshChannelWord = 0x74f93c08;  // this host's: shape per particle
constexpr ULONG kMapChannelWord = 0x74f93c09;   // this host's: one map channel's UVW lists
constexpr ULONG kMatrix3ChannelWord = 0x74f93c0a;
constexpr ULONG kQuatChannelWord = 0x74f93c0e;
constexpr ULONG kAngAxisChannelWord = 0x74f93c0f;       // this host's: angle-axis values
constexpr ULONG kMapContainerChannelWord = 0x74f93c10;  // this host's: the mapping channel's own ids

// ---- channel classes ----
constexpr ULONG kNewChannelClassWord = 0x74f93b01;  // this host's
constexpr ULONG kIDChannelClassWord = 0x74f93b02;   // this host's
constexpr ULONG kBoolChannelClassWord = 0x74f93b03;
constexpr ULONG kIntChannelClassWord = 0x74f93b04;
constexpr ULONG kFloatChannelClassWord = 0x74f93b05;
constexpr ULONG kPoint3ChannelClassWord = 0x74f93b07;
constexpr ULONG kPTVChannelClassWord = 0x74f93b08;
constexpr ULONG kAngAxisChannelClassWord = 0x74f93b0a;
constexpr ULONG kQuatChannelClassWord = 0x74f93b0b;
constexpr ULONG kMatrix3ChannelClassWord = 0x74f93b0c;
constexpr ULONG kMeshChannelClassWord = 0x74f93b0d;  // this host's
constexpr ULONG kMapChannelClassWord = 0x74f93b0e;
constexpr ULONG kMapSingleChannelClassWord = 0x74f93b0f;  // this host's: one map channel

// The keyed group-selection channel: a host class that no module registers.
constexpr Class_ID kKeyedGroupChannelClassID(0x6bdb0402, kParticleClassWord);
constexpr Interface_ID kKeyedGroupChannelInterfaceID(0x12dd1701, kParticleReadWord);

// ---- standard channel numbers (read (N, 0x1eb34500), write (N, 0x1eb34501)) ----
constexpr ULONG PARTICLECHANNEL_NEW = 0x74f93b01;
constexpr ULONG PARTICLECHANNEL_ID = 0x74f93b02;
constexpr ULONG PARTICLECHANNEL_TIME = 0x74f93b03;
constexpr ULONG PARTICLECHANNEL_BIRTHTIME = 0x74f93b04;
constexpr ULONG PARTICLECHANNEL_EVENTSTART = 0x74f93b05;
constexpr ULONG PARTICLECHANNEL_POSITION = 0x74f93b06;
constexpr ULONG PARTICLECHANNEL_SPEED = 0x74f93b07;
constexpr ULONG PARTICLECHANNEL_ACCELERATION = 0x74f93b08;
constexpr ULONG PARTICLECHANNEL_ORIENTATION = 0x74f93b09;
constexpr ULONG PARTICLECHANNEL_SPIN = 0x74f93b0a;
constexpr ULONG PARTICLECHANNEL_SCALE = 0x74f93b0b;
constexpr ULONG PARTICLECHANNEL_SHAPE = 0x74f93b0c;
constexpr ULONG PARTICLECHANNEL_MAPPING = 0x74f93b10;
constexpr ULONG PARTICLECHANNEL_MASS = 0x74f93b11;
constexpr ULONG PARTICLECHANNEL_MTLINDEX = 0x74f93b12;
constexpr ULONG PARTICLECHANNEL_SELECTION = 0x74f93b13;
constexpr ULONG PARTICLECHANNEL_SCRIPTINTEGER = 0x74f93b14;
constexpr ULONG PARTICLECHANNEL_SCRIPTFLOAT = 0x74f93b15;
constexpr ULONG PARTICLECHANNEL_SCRIPTVECTOR = 0x74f93b16;
constexpr ULONG PARTICLECHANNEL_SCRIPTMATRIX = 0x74f93b17;
constexpr ULONG PARTICLECHANNEL_DEATHTIME = 0x74f93b18;
constexpr ULONG PARTICLECHANNEL_LIFESPAN = 0x74f93b19;
constexpr ULONG PARTICLECHANNEL_VIEWPORTVISIBILITY = 0x27d60d2d;
constexpr ULONG PARTICLECHANNEL_RENDERVISIBILITY = 0x27d60d2e;
constexpr ULONG PARTICLECHANNEL_OPERATORVISIBILITY = 0x27d60d2f;

// ---- actions, operators, tests, systems ----
constexpr Interface_ID PFACTION_INTERFACE(0x74f93d00, kParticleReadWord);
constexpr Interface_ID PFOPERATOR_INTERFACE(0x74f93d01, kParticleReadWord);
constexpr Interface_ID PFTEST_INTERFACE(0x74f93d02, kParticleReadWord);
constexpr Interface_ID PFINTEGRATOR_INTERFACE(0x74f93d03, kParticleReadWord);
constexpr Interface_ID PFACTIONLIST_INTERFACE(0x74f93d04, kParticleReadWord);
constexpr Interface_ID PVIEWITEM_INTERFACE(0x74f93d08, kParticleReadWord);
constexpr Interface_ID PARTICLEOBJECTEXT_INTERFACE(0x74f93f00, kParticleReadWord);
constexpr Interface_ID PFSYSTEM_INTERFACE(0x74f93d00, kParticleSystemWord);
constexpr Interface_ID PFSYSTEMVALUES_INTERFACE(0x66c2429a, 0x38d60a0b);
constexpr Interface_ID PARTICLEGROUP_INTERFACE(0x2c712d9f, 0x7bc54cb0);
constexpr Interface_ID PFINITIALEVENTS_INTERFACE(0x7216b6f, 0x634253c5);
constexpr Interface_ID PFGROUPSELECTION_INTERFACE(0x2c080e56, kParticleReadWord);
constexpr Interface_ID PFVIEWPORT_INTERFACE(0x1a340cb9, 0x26d12e01);
constexpr Interface_ID PFRENDER_INTERFACE(0x75aa7a7f, 0x19c66a0a);
constexpr Interface_ID PFACTIONSTATE_INTERFACE(0x23a31c4e, 0x6a2b2c68);

// Notifications of the particle engine.
constexpr int kMsgPFUpdateToTime = 70414;
