// FPValue: typed construction, copying of owned text, and the readers that
// accept every compatible type code.
#include "host/object/FPValue.h"

#include <cmath>
#include <cstring>

// Goes through operator=, so the handling of owned text exists in one place.
FPValue::FPValue(const FPValue& other) : i(0) { *this = other; }

FPValue& FPValue::operator=(const FPValue& other) {
    // Copying onto itself would hand memcpy overlapping memory, which it does not allow.
    if (this == &other) return *this;
    type = other.type;
    std::memcpy(p3, other.p3, sizeof(p3));  // the widest member carries every payload
    m_ownsString = other.m_ownsString;
    m_string = other.m_string;
    // The copied s still points into the other value's text and would dangle once that is gone, so
    // it is turned to this value's own copy. Text that is not owned stays a shared pointer.
    if (m_ownsString) s = m_string.c_str();
    return *this;
}

FPValue FPValue::Int(int v) {
    FPValue r;
    r.SetInt(v);
    return r;
}
FPValue FPValue::Float(float v) {
    FPValue r;
    r.SetFloat(v);
    return r;
}
FPValue FPValue::Bool(bool v) {
    FPValue r;
    r.SetBool(v);
    return r;
}
FPValue FPValue::Word(DWORD v) {
    FPValue r;
    r.type = TYPE_DWORD;
    r.d = v;
    return r;
}
FPValue FPValue::Time(TimeValue v) {
    FPValue r;
    r.type = TYPE_TIMEVALUE;
    r.t = v;
    return r;
}
FPValue FPValue::String(const char* v) {
    FPValue r;
    r.SetString(v);
    return r;
}
FPValue FPValue::Node(INode* v) { return Pointer(TYPE_INODE, v); }
FPValue FPValue::RefTarg(ReferenceTarget* v) { return Pointer(TYPE_REFTARG, v); }
FPValue FPValue::OfPoint3(const Point3& v) {
    FPValue r;
    r.SetPoint3(v);
    return r;
}
FPValue FPValue::OfInterval(const Interval& v) {
    FPValue r;
    r.SetInterval(v);
    return r;
}
// Stores the pointer under the caller's type code without checking that they fit, and takes no
// ownership.
FPValue FPValue::Pointer(ParamType2 type, void* v) {
    FPValue r;
    r.type = type;
    r.ptr = v;
    return r;
}

void FPValue::SetInt(int v) {
    SetVoid();
    type = TYPE_INT;
    i = v;
}
void FPValue::SetFloat(float v) {
    SetVoid();
    type = TYPE_FLOAT;
    f = v;
}
// Stored as TYPE_BOOL in the integer member, not as TYPE_bool in b.
void FPValue::SetBool(bool v) {
    SetVoid();
    type = TYPE_BOOL;
    i = v ? 1 : 0;
}
// SetVoid empties m_string before v is read, so v must not point into this value's own text. Null
// is kept as a null s, though AsString answers "" for it as for empty text.
void FPValue::SetString(const char* v) {
    SetVoid();
    type = TYPE_STRING;
    if (v) {
        m_string = v;
        m_ownsString = true;
        s = m_string.c_str();
    } else {
        s = nullptr;
    }
}
void FPValue::SetPoint3(const Point3& v) {
    SetVoid();
    type = TYPE_POINT3;
    p3[0] = v.x, p3[1] = v.y, p3[2] = v.z;
}
void FPValue::SetInterval(const Interval& v) {
    SetVoid();
    type = TYPE_INTERVAL;
    range[0] = v.Start(), range[1] = v.End();
}
// Each setter calls this first, so no text or payload of the previous kind remains. Clearing p3,
// the widest member, clears the others with it.
void FPValue::SetVoid() {
    type = TYPE_VOID;
    std::memset(p3, 0, sizeof(p3));
    m_ownsString = false;
    m_string.clear();
}

bool FPValue::AsBool() const {
    // A type code that BaseType changes is replaced by -1 and so takes the default answer; its
    // payload is not read as a plain number.
    switch (BaseType(type) == type ? type : -1) {
        case TYPE_bool: return b;
        case TYPE_BOOL:
        case TYPE_INT:
        case TYPE_INDEX:
        case TYPE_ENUM:
        case TYPE_RADIOBTN_INDEX:
        case TYPE_TIMEVALUE: return i != 0;
        case TYPE_DWORD: return d != 0;
        case TYPE_FLOAT:
        case TYPE_ANGLE:
        case TYPE_PCNT_FRAC:
        case TYPE_WORLD:
        case TYPE_COLOR_CHANNEL: return f != 0.0f;
        default: return false;
    }
}

int FPValue::AsInt() const {
    switch (BaseType(type) == type ? type : -1) {
        case TYPE_bool: return b ? 1 : 0;
        case TYPE_BOOL:
        case TYPE_INT:
        case TYPE_INDEX:
        case TYPE_ENUM:
        case TYPE_RADIOBTN_INDEX: return i;
        case TYPE_TIMEVALUE: return t;
        case TYPE_DWORD: return int(d);
        case TYPE_FLOAT:
        case TYPE_ANGLE:
        case TYPE_PCNT_FRAC:
        case TYPE_WORLD:
        case TYPE_COLOR_CHANNEL: {
            // Rounded to nearest; out-of-range values saturate instead of overflowing.
            if (!std::isfinite(f)) return 0;
            // As a float this limit is 2147483648, so the largest value that gets past it is
            // 2147483520, which fits an int. NaN and the infinities were already answered with 0.
            if (f >= 2147483647.0f) return 2147483647;
            if (f <= -2147483648.0f) return -2147483647 - 1;
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
            return int(std::lround(f));
        }
        default: return 0;
    }
}

float FPValue::AsFloat() const {
    switch (BaseType(type) == type ? type : -1) {
        case TYPE_FLOAT:
        case TYPE_ANGLE:
        case TYPE_PCNT_FRAC:
        case TYPE_WORLD:
        case TYPE_COLOR_CHANNEL: return f;
        case TYPE_bool:
        case TYPE_BOOL:
        case TYPE_INT:
        case TYPE_INDEX:
        case TYPE_ENUM:
        case TYPE_RADIOBTN_INDEX:
        case TYPE_TIMEVALUE:
        // Integers beyond 16777216 may lose their last digits: 16777217 becomes 16777216.
        case TYPE_DWORD: return float(AsInt());
        default: return 0.0f;
    }
}

// Never answers null. The pointer to owned text holds only until this value is changed or
// destroyed.
const char* FPValue::AsString() const {
    if ((type == TYPE_STRING || type == TYPE_FILENAME || type == TYPE_TSTR) && s) return s;
    return "";
}

Point3 FPValue::AsPoint3() const {
    if (type == TYPE_POINT3 || type == TYPE_RGBA) return Point3(p3[0], p3[1], p3[2]);
    return Point3();
}

Interval FPValue::AsInterval() const { return type == TYPE_INTERVAL ? Interval(range[0], range[1]) : Interval(); }

// Keeps the order of the list, since Invoke matches arguments to declared parameters by position.
FPParams::FPParams(std::initializer_list<FPValue> values) {
    for (const FPValue& v : values) Add(v);
}
