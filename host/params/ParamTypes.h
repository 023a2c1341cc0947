// Parameter types, flags and values of parameter blocks.
//
// A parameter block stores every user-changeable value of a plug-in object.
// This header holds the vocabulary shared by block descriptors, blocks and
// parameter maps: the type codes a definition declares, the flags of blocks
// and parameters, the kinds of dialog control a parameter can be bound to,
// and PB2Value, the one value record that getters, setters, validators and
// the file format pass around. The type codes are the host's shared ones
// (host/object/ParamType.h) and the spinner edit kinds the window layer's
// (EDITTYPE_*). Flag values named by the modules' stored designs (animatable
// 0x1, reset 0x20, variable size 0x1000; auto UI 4, multiple maps 0x20) keep
// those values; the others are this host's own.
#pragma once

#include "host/base/Base.h"
#include "host/object/ParamType.h"
#include "host/ui/CustomControls.h"
#include "host/math/Color.h"
#include "host/math/Matrix3.h"
#include "host/math/Point3.h"

#include <string>

class ReferenceTarget;
class ReferenceMaker;
class Control;

inline constexpr int BaseParamType(int type) { return type & ~TYPE_TAB; }
inline constexpr bool IsTabParamType(int type) { return (type & TYPE_TAB) != 0; }
// Node and reference-target entries are references of the block.
inline constexpr bool IsReferenceParamType(int type) {
    return BaseParamType(type) == TYPE_INODE || BaseParamType(type) == TYPE_REFTARG;
}
// Types whose value is a single number (stored in PB2Value::i or ::f) and
// that a float or bool controller can drive.
inline constexpr bool IsIntParamType(int type) {
    int b = BaseParamType(type);
    return b == TYPE_INT || b == TYPE_BOOL || b == TYPE_TIMEVALUE || b == TYPE_RADIOBTN_INDEX;
}
inline constexpr bool IsFloatParamType(int type) {
    int b = BaseParamType(type);
    return b == TYPE_FLOAT || b == TYPE_ANGLE || b == TYPE_PCNT_FRAC || b == TYPE_WORLD;
}
inline constexpr bool IsNumericParamType(int type) { return IsIntParamType(type) || IsFloatParamType(type); }
inline constexpr bool IsStringParamType(int type) {
    return BaseParamType(type) == TYPE_STRING || BaseParamType(type) == TYPE_FILENAME;
}
// Types a controller may back: the numbers, points and colours.
inline constexpr bool IsControllableParamType(int type) {
    return IsNumericParamType(type) || BaseParamType(type) == TYPE_POINT3 || BaseParamType(type) == TYPE_RGBA;
}

// Parameter flags.
enum ParamFlags : int {
    P_ANIMATABLE = 0x0001,
    P_TRANSIENT = 0x0008,  // not saved
    P_RESET_DEFAULT = 0x0020,
    P_VARIABLE_SIZE = 0x1000,
};

// Block flags.
enum ParamBlockFlags : int {
    P_CLASS_PARAMS = 0x0001,    // one block for the whole class, not saved, no UI
    P_AUTO_CONSTRUCT = 0x0002,  // made by MakeAutoParamBlocks as a reference of the object
    P_AUTO_UI = 0x0004,
    P_MULTIMAP = 0x0020,
};

// Dialog control kinds a parameter can be bound to. 0 is the spinner, which
// is also what a definition without a control answers.
enum ParamControlType : int {
    TYPE_SPINNER = 0,
    TYPE_RADIO = 1,
    TYPE_SINGLECHECKBOX = 2,
    TYPE_INTLISTBOX = 3,
    TYPE_INTCOMBOBOX = 4,
    TYPE_PICKNODEBUTTON = 5,
    TYPE_CHECKBUTTON = 6,
    TYPE_NODELISTBOX = 7,
    TYPE_STRINGLISTBOX = 8,
    TYPE_FILESAVEBUTTON = 9,
    TYPE_FILEOPENBUTTON = 10,
    TYPE_COLORSWATCH = 11,
    TYPE_EDITBOX = 12,
};

// Drag scale that lets the spinner choose its own step.
inline constexpr float SPIN_AUTOSCALE = -1.0f;

// One value of any parameter type. Only the member of the parameter's type
// is meaningful: i for int, bool, time and radio index; f for float, angle
// (radians), percent (fraction) and world; p for point3 and colour (r, g, b);
// m for matrices; s for strings and file names; r for nodes and reference
// targets. Validators receive it writable: a validator may replace r.
struct PB2Value {
    int i = 0;
    float f = 0.0f;
    Point3 p{0.0f, 0.0f, 0.0f};
    Matrix3 m{};
    std::string s;
    ReferenceTarget* r = nullptr;
};

class IParamBlock2;
struct ParamDef;

// Accepts or refuses a value about to be stored; may change it.
class PBValidator {
public:
    virtual ~PBValidator() = default;
    virtual BOOL Validate(PB2Value& v) = 0;
    // The richer form, told where the value goes; forwards by default.
    virtual BOOL Validate(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex) {
        (void)owner;
        (void)id;
        (void)tabIndex;
        return Validate(v);
    }
    virtual void DeleteThis() {}
};

// Sees every get and set of a parameter: Get may rewrite the value read,
// Set is told of the value just stored.
class PBAccessor {
public:
    virtual ~PBAccessor() = default;
    virtual void Get(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t, Interval& valid) {
        (void)v, (void)owner, (void)id, (void)tabIndex, (void)t, (void)valid;
    }
    virtual void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) {
        (void)v, (void)owner, (void)id, (void)tabIndex, (void)t;
    }
    virtual void DeleteThis() {}
};
