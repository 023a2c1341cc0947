#pragma once
// A checked cast between the interfaces of one object, remembered per site.
//
// Channels and sub-operators are found by interface id and then cast to the
// interface they are used as with a dynamic_cast, because an id alone does
// not promise the type behind it. That cast walks the object's class
// hierarchy comparing type names at every base it passes (the type records
// of templates and header-only interfaces are not merged across the plug-in
// modules), which costs hundreds of instructions, and one evaluation step
// makes dozens of them for the same few kinds of object.
//
// The answer of dynamic_cast<To*>(p) depends on nothing but the dynamic type
// of the object and which subobject p addresses, and the subobject is known
// by its distance from the whole object. So each cast site keeps, per
// thread, the last (dynamic type, distance) it saw and the distance from p
// to the answer (or that there was none): the same kind of object asked
// again costs two compares and an add, and any other kind takes the full
// cast and becomes the remembered one. A miss is only slower, never wrong:
// a type record seen twice under two addresses is just two keys.
#include <cstddef>
#include <type_traits>
#include <typeinfo>

template <class To, class From>
To* InterfaceCast(From* from) {
    static_assert(std::is_polymorphic_v<std::remove_cv_t<From>>);
    if (!from) return nullptr;
    struct Memo {
        const std::type_info* type = nullptr;
        std::ptrdiff_t fromOffset = 0;  // from the whole object to `from`
        std::ptrdiff_t toOffset = 0;    // from `from` to the answer
        bool found = false;
    };
    thread_local Memo memo;
    const char* self = static_cast<const char*>(static_cast<const void*>(from));
    const char* whole = static_cast<const char*>(dynamic_cast<const void*>(from));
    const std::type_info* type = &typeid(*from);
    const std::ptrdiff_t fromOffset = self - whole;
    if (memo.type != type || memo.fromOffset != fromOffset) {
        To* answer = dynamic_cast<To*>(from);
        memo.type = type;
        memo.fromOffset = fromOffset;
        memo.found = answer != nullptr;
        memo.toOffset = answer ? static_cast<const char*>(static_cast<const void*>(answer)) - self : 0;
        return answer;
    }
    if (!memo.found) return nullptr;
    return static_cast<To*>(static_cast<void*>(const_cast<char*>(self + memo.toOffset)));
}
