// The remembered interface cast must answer exactly what dynamic_cast
// answers, whatever order kinds of object come through one cast site: the
// remembered answer belongs to one dynamic type and one subobject, and a
// different type, or another base subobject of the same type, must not be
// given it.
#include <gtest/gtest.h>

#include "core/InterfaceCast.h"

namespace {

struct CastBase {
    virtual ~CastBase() = default;
};
struct CastReader : CastBase {
    int read = 1;
};
struct CastWriter : CastBase {
    int write = 2;
};
struct CastAmount {
    virtual ~CastAmount() = default;
    int amount = 3;
};
// Two CastBase subobjects at two distances from the whole object, one of
// them (the writer's) not at the start.
struct CastChannel : CastReader, CastWriter, CastAmount {};
// The same interfaces in another order: the same cast lands elsewhere.
struct CastOtherChannel : CastAmount, CastWriter, CastReader {};
struct CastReadOnly : CastReader {};

}  // namespace

TEST(InterfaceCast, AnswersAsDynamicCastInAnyOrderOfKinds) {
    CastChannel channel;
    CastOtherChannel other;
    CastReadOnly readOnly;
    // The CastBase subobjects the sites see, in an order that changes the
    // dynamic type, the subobject of one type, and between found and not.
    CastBase* seen[] = {static_cast<CastReader*>(&channel),  static_cast<CastWriter*>(&channel),
                        static_cast<CastReader*>(&other),    static_cast<CastWriter*>(&other),
                        static_cast<CastReader*>(&readOnly), static_cast<CastReader*>(&channel),
                        static_cast<CastReader*>(&channel),  static_cast<CastWriter*>(&other),
                        static_cast<CastReader*>(&readOnly), static_cast<CastWriter*>(&channel)};
    for (int round = 0; round < 2; ++round) {
        for (CastBase* p : seen) {
            EXPECT_EQ(InterfaceCast<CastAmount>(p), dynamic_cast<CastAmount*>(p));
            EXPECT_EQ(InterfaceCast<CastWriter>(p), dynamic_cast<CastWriter*>(p));
            EXPECT_EQ(InterfaceCast<CastReader>(p), dynamic_cast<CastReader*>(p));
            EXPECT_EQ(InterfaceCast<const CastAmount>(static_cast<const CastBase*>(p)),
                      dynamic_cast<const CastAmount*>(p));
        }
    }
    // The answers point at the members of the right object.
    EXPECT_EQ(InterfaceCast<CastAmount>(static_cast<CastWriter*>(&channel))->amount, 3);
    EXPECT_EQ(InterfaceCast<CastWriter>(static_cast<CastReader*>(&other))->write, 2);
    EXPECT_EQ(InterfaceCast<CastAmount>(static_cast<CastReader*>(&readOnly)), nullptr);
    EXPECT_EQ(InterfaceCast<CastAmount>(static_cast<CastBase*>(nullptr)), nullptr);
}
