// Identifiers of the object model: class ids and interface ids (pairs of
// 32-bit words compared on both words), super class ids, and the small integer
// id types of references, messages and parameter blocks.
//
// First words are reused across kinds (an interface and a channel class may
// share one), so every look-up keys on the full pair.
#pragma once

#include "host/base/WinTypes.h"

#include <compare>
#include <cstddef>
#include <functional>

class Class_ID {
public:
    constexpr Class_ID() : a(0xFFFFFFFFu), b(0xFFFFFFFFu) {}
    constexpr Class_ID(ULONG aa, ULONG bb) : a(aa), b(bb) {}

    constexpr ULONG PartA() const { return a; }
    constexpr ULONG PartB() const { return b; }
    constexpr void SetPartA(ULONG aa) { a = aa; }
    constexpr void SetPartB(ULONG bb) { b = bb; }

    constexpr bool operator==(const Class_ID&) const = default;
    constexpr auto operator<=>(const Class_ID&) const = default;

private:
    ULONG a;
    ULONG b;
};

// "No class": answered by descriptors without a sub-class id and by failed
// class-id reads. A default-constructed Class_ID is this value.
constexpr Class_ID kNoClassID(0xFFFFFFFFu, 0xFFFFFFFFu);
// Stand-in class for objects whose module was missing at load, in any super class.
constexpr Class_ID kPlaceholderClassID(0xFFFFFFFFu, 0u);

class Interface_ID {
public:
    constexpr Interface_ID() : a(0), b(0) {}
    constexpr Interface_ID(ULONG aa, ULONG bb) : a(aa), b(bb) {}

    constexpr ULONG PartA() const { return a; }
    constexpr ULONG PartB() const { return b; }
    constexpr void SetPartA(ULONG aa) { a = aa; }
    constexpr void SetPartB(ULONG bb) { b = bb; }

    constexpr bool operator==(const Interface_ID&) const = default;
    constexpr auto operator<=>(const Interface_ID&) const = default;

private:
    ULONG a;
    ULONG b;
};

template <>
struct std::hash<Class_ID> {
    std::size_t operator()(const Class_ID& id) const noexcept {
        return std::hash<std::uint64_t>()((std::uint64_t(id.PartA()) << 32) | id.PartB());
    }
};
template <>
struct std::hash<Interface_ID> {
    std::size_t operator()(const Interface_ID& id) const noexcept {
        return std::hash<std::uint64_t>()((std::uint64_t(id.PartA()) << 32) | id.PartB());
    }
};

// Super class ids: the kind of a class. Only the values the modules use.
typedef ULONG SClass_ID;
constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x0002;  // derived object (modifier stack)
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x0010;   // geometric object
constexpr SClass_ID HELPER_CLASS_ID = 0x0050;       // helper object
constexpr SClass_ID SYSTEM_CLASS_ID = 0x0060;       // system object
constexpr SClass_ID REF_TARGET_CLASS_ID = 0x0200;   // plain reference target
constexpr SClass_ID GUP_CLASS_ID = 0x10e0;          // global utility (4320)

// Message part: pointer-sized, because many messages carry a pointer the
// receiver writes through; some carry a small integer.
typedef ULONG_PTR PartID;
constexpr PartID PART_ALL = 0xFFFFFFFFu;

typedef int RefMessage;    // notification code
typedef int RefResult;     // answer of a notification handler
typedef short ParamID;     // parameter id inside a block
typedef short BlockID;     // block id inside a class
typedef short FunctionID;  // function-publishing function id
