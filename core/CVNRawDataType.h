// The data-type code that every wire, socket and sub-operator output carries.
//
// A type is one byte. Sixteen codes exist; each has a letter and two colours
// with which the Data View draws it, and a fixed rule tells which type can be
// turned into which other type by a converter sub-operator placed on a wire.
// Codes outside 0..15 read as Undef everywhere (letter, colours, conversion).
//
// The sixteen constants are constexpr so that the plug-ins can copy them
// during their own static initialisation without any ordering concern.
#pragma once

#include "host/base/ColorRef.h"

class CVNRawDataType {
public:
    constexpr CVNRawDataType() : m_type(0) {}
    constexpr CVNRawDataType(int type) : m_type(static_cast<unsigned char>(type & 0xFF)) {}

    constexpr bool operator==(const CVNRawDataType& other) const { return m_type == other.m_type; }
    constexpr bool operator!=(const CVNRawDataType& other) const { return m_type != other.m_type; }

    // The stored byte.
    constexpr int Type() const { return m_type; }
    constexpr operator int() const { return m_type; }

    static constexpr int NumTypes() { return 16; }

    char Symbol() const;
    COLORREF LineColor() const;
    COLORREF FillColor() const;

    static const CVNRawDataType Undef;
    static const CVNRawDataType Bool;
    static const CVNRawDataType Int;
    static const CVNRawDataType Real;
    static const CVNRawDataType Time;
    static const CVNRawDataType Vector;
    static const CVNRawDataType Quat;
    static const CVNRawDataType Matrix;
    static const CVNRawDataType Pair;
    static const CVNRawDataType Complex;
    static const CVNRawDataType Object;
    static const CVNRawDataType EqualReal;
    static const CVNRawDataType EqualInt;
    static const CVNRawDataType EqualSeed;
    static const CVNRawDataType EqualSync;
    static const CVNRawDataType EqualTime;

private:
    unsigned char m_type;
};

constexpr CVNRawDataType CVNRawDataType::Undef{0};
constexpr CVNRawDataType CVNRawDataType::Bool{1};
constexpr CVNRawDataType CVNRawDataType::Int{2};
constexpr CVNRawDataType CVNRawDataType::Real{3};
constexpr CVNRawDataType CVNRawDataType::Time{4};
constexpr CVNRawDataType CVNRawDataType::Vector{5};
constexpr CVNRawDataType CVNRawDataType::Quat{6};
constexpr CVNRawDataType CVNRawDataType::Matrix{7};
constexpr CVNRawDataType CVNRawDataType::Pair{8};
constexpr CVNRawDataType CVNRawDataType::Complex{9};
constexpr CVNRawDataType CVNRawDataType::Object{10};
constexpr CVNRawDataType CVNRawDataType::EqualReal{11};
constexpr CVNRawDataType CVNRawDataType::EqualInt{12};
constexpr CVNRawDataType CVNRawDataType::EqualSeed{13};
constexpr CVNRawDataType CVNRawDataType::EqualSync{14};
constexpr CVNRawDataType CVNRawDataType::EqualTime{15};

// Whether a converter sub-operator can sit on a wire from an output of type
// `from` to an input of type `to`. Not symmetric; false for equal types and
// for Undef, Object and the adaptive types on either side.
bool CanConvertDataType(const CVNRawDataType& from, const CVNRawDataType& to);

// Creates the converter for such a wire (a Condition for a Bool target, a
// Convert otherwise), set to the two types, as a host reference target; null
// when the pair does not convert or the converter refuses the types. Nothing
// is left behind on a refusal.
void* CreateConverterInstance(const CVNRawDataType& from, const CVNRawDataType& to);

// Two process-wide flags, false at start. Kept for the plug-ins' interface.
void SetTrackNeedToImplement(bool value);
bool GetTrackNeedToImplement();
void SetTrackNeedToImplementLater(bool value);
bool GetTrackNeedToImplementLater();
