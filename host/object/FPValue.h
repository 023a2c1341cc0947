// FPValue and FPParams: the values that travel through published functions.
//
// An FPValue is a type code (ParamType.h) and one payload of that type: a
// number, a Boolean, text, or a pointer the caller keeps alive (nodes,
// reference targets, tables and bit arrays passed by reference, opaque
// pointers). Text set through SetString is copied and owned by the value;
// text stored directly in `s` stays the caller's. A function result may be
// stored with either Boolean code (TYPE_BOOL or TYPE_bool); AsBool reads both.
// An interval (TYPE_INTERVAL) travels by value, its two ends in `range`, so a
// result needs no storage of the callee's.
#pragma once

#include <initializer_list>
#include <string>

#include "host/base/Interval.h"
#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "host/base/WinTypes.h"
#include "host/math/Point3.h"
#include "host/object/ParamType.h"

class BaseInterface;
class BitArray;
class INode;
class IObject;
class ReferenceTarget;

class FPValue {
public:
    FPValue() : i(0) {}
    FPValue(const FPValue& other);
    FPValue& operator=(const FPValue& other);
    ~FPValue() = default;

    // Typed construction.
    static FPValue Int(int v);
    static FPValue Float(float v);
    static FPValue Bool(bool v);  // TYPE_BOOL
    static FPValue Word(DWORD v);
    static FPValue Time(TimeValue v);
    static FPValue String(const char* v);  // copied
    static FPValue Node(INode* v);
    static FPValue RefTarg(ReferenceTarget* v);
    static FPValue OfPoint3(const Point3& v);
    static FPValue OfInterval(const Interval& v);
    static FPValue Pointer(ParamType2 type, void* v);  // any pointer-carrying type

    void SetInt(int v);
    void SetFloat(float v);
    void SetBool(bool v);
    void SetString(const char* v);
    void SetPoint3(const Point3& v);
    void SetInterval(const Interval& v);
    void SetVoid();

    // Readers that accept every compatible type (a Boolean from TYPE_BOOL,
    // TYPE_bool, ints and floats; numbers across int and float kinds).
    bool AsBool() const;
    int AsInt() const;
    float AsFloat() const;
    const char* AsString() const;  // "" for null or a non-text value
    Point3 AsPoint3() const;
    Interval AsInterval() const;  // the empty interval for a value of another kind

    bool IsBoolean() const { return type == TYPE_BOOL || type == TYPE_bool; }

    ParamType2 type = TYPE_VOID;
    union {
        int i;
        float f;
        DWORD d;
        bool b;
        TimeValue t;
        const char* s;
        INode* n;
        ReferenceTarget* r;
        IObject* iobj;
        BaseInterface* fpi;
        BitArray* bits;
        Interval* intvl;
        Tab<int>* i_tab;
        Tab<INode*>* n_tab;
        TimeValue* tptr;
        void* ptr;
        float p3[3];
        TimeValue range[2];
    };

private:
    bool m_ownsString = false;
    std::string m_string;
};

class FPParams {
public:
    FPParams() = default;
    FPParams(std::initializer_list<FPValue> values);

    int Count() const { return params.Count(); }
    FPValue& operator[](int i) { return params[i]; }
    void Add(const FPValue& v) { params.Append(1, &v); }

    Tab<FPValue> params;
};

// Whether a call brought at least n parameters (n == 0 needs none).
inline bool HasParams(FPParams* p, int n) { return n == 0 || (p && p->Count() >= n); }
