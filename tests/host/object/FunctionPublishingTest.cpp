// Function publishing: descriptors registered per class and looked up by id,
// dispatch by function id with argument checks and conversion, properties,
// Boolean results under both type codes, and mixins without a descriptor.
#include <gtest/gtest.h>

#include <string>

#include "host/object/ClassDesc.h"
#include "host/object/FPInterface.h"

namespace {

// Exercises published functions from descriptor to handler. The descriptors at namespace scope
// list ids, names, result types and parameters, and each registers under a class descriptor.
// ItemInterface names its descriptor through GetDesc; Invoke uses it to refuse unknown ids and to
// check and convert arguments, and only then does _dispatch_fn switch on the same id. Property
// calls find a getter or setter id by name and end in the same switch. The order of the global
// definitions matters, both for construction and for the look-up without a class.
const Interface_ID kItemInterface(0x3fcd6c3c, 0x1eb34500);
const Interface_ID kCacheInterface(0x43260e11, 0x030b3a19);

// Both instances answer the same class id, so a per-class look-up can tell them apart only by the
// descriptor object itself. Create returns null because no test here makes an object from the
// class.
class TestClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return "Test Item"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x7e57fb01, 0); }
    const TCHAR* Category() override { return ""; }
};

// Defined before the interface descriptors, which take their addresses and register with them
// while being constructed; globals in one file are built in the order they are defined.
TestClassDesc gItemDesc;
TestClassDesc gOtherDesc;

// The values are the contract between the descriptor tables and the switch in _dispatch_fn; an id
// changed in one place only would reach the wrong case or none.
enum { kHasComments, kGetComments, kSetComments, kGetName, kSetName, kGetFlag, kSetFlag, kCollect, kMove };

// Each function row gives id, name, result type and parameters. kGetFlag and kSetFlag are absent
// from these rows and appear only in the property row at the end.
FPInterfaceDesc gItemFP(kItemInterface, "DataViewItem", 0, &gItemDesc, FP_MIXIN,
                        {
                            {kHasComments, "hasComments", TYPE_BOOL, {}},
                            {kGetComments, "getComments", TYPE_STRING, {}},
                            {kSetComments, "setComments", TYPE_VOID, {{"comments", TYPE_STRING}}},
                            {kGetName, "getName", TYPE_STRING, {}},
                            {kSetName, "setName", TYPE_VOID, {{"name", TYPE_STRING}}},
                            {kCollect, "collect", TYPE_VOID, {{"list", TYPE_INT_TAB_BR}, {"times", TYPE_PTR}}},
                            {kMove, "move", TYPE_VOID, {{"by", TYPE_POINT3}, {"snap", TYPE_BOOL}}},
                        },
                        {{kGetFlag, kSetFlag, "useProfileTools", TYPE_BOOL}});
// Shares the id and name of gItemFP but belongs to the other class and lists no functions.
FPInterfaceDesc gOtherFP(kItemInterface, "DataViewItem", 0, &gOtherDesc, FP_MIXIN);

// An item's published part, dispatching by hand as the modules do.
class ItemInterface : public FPMixinInterface {
public:
    FPInterfaceDesc* GetDesc() override { return GetDescByID(kItemInterface); }
    // An id it does not know yields the empty descriptor rather than null, so callers can query
    // the result without a null test.
    FPInterfaceDesc* GetDescByID(Interface_ID id) override { return id == kItemInterface ? &gItemFP : EmptyDesc(); }

    std::string comments;
    std::string name = "Item01";
    bool flag = false;
    Point3 moved;
    void* lastOpaque = nullptr;

protected:
    // Cases with parameters read p->params without checks of their own, relying on Invoke having
    // refused missing or unsuitable arguments. Cases without parameters must not touch p, since
    // Invoke can be called with no argument list.
    FPStatus _dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) override {
        switch (fid) {
            case kHasComments:
                result.type = TYPE_bool;  // stored with the plain bool code
                result.b = !comments.empty();
                return FPS_OK;
            case kGetComments: result.SetString(comments.c_str()); return FPS_OK;
            case kSetComments: comments = p->params[0].s; return FPS_OK;
            case kGetName: result.SetString(name.c_str()); return FPS_OK;
            case kSetName: name = p->params[0].s; return FPS_OK;
            case kGetFlag: result.SetBool(flag); return FPS_OK;
            // A Boolean argument arrives in the integer member, so any non-zero value counts as
            // true.
            case kSetFlag: flag = p->params[0].i != 0; return FPS_OK;
            case kCollect:
                // Appends to the caller's own table, which was passed by address; the caller then
                // finds 3 and 5 in it.
                for (int v : {3, 5}) p->params[0].i_tab->Append(1, &v);
                lastOpaque = p->params[1].ptr;
                return FPS_OK;
            case kMove:
                moved = p->params[0].AsPoint3();
                // The snap argument lands in flag only so that a test can see what it was
                // converted to.
                flag = p->params[1].i != 0;
                return FPS_OK;
            default: return FPS_NO_SUCH_FUNCTION;
        }
    }
};

// An interface whose class publishes nothing.
class SilentInterface : public FPMixinInterface {
public:
    // Does not override GetDescByID, so the inherited answer is used, which is the empty
    // descriptor.
    FPInterfaceDesc* GetDesc() override { return GetDescByID(kCacheInterface); }
};

TEST(FunctionPublishingTest, DescriptorsAreFoundByIdPerClass) {
    EXPECT_EQ(FindFPInterfaceDesc(kItemInterface, &gItemDesc), &gItemFP);
    EXPECT_EQ(FindFPInterfaceDesc(kItemInterface, &gOtherDesc), &gOtherFP);
    // Both descriptors carry this id, so the answer depends on gItemFP being defined above
    // gOtherFP.
    EXPECT_EQ(FindFPInterfaceDesc(kItemInterface), &gItemFP) << "first built without a class";
    EXPECT_EQ(FindFPInterfaceDesc(Interface_ID(0x3fcd6c3c, 0)), nullptr) << "both words count";
    EXPECT_EQ(GetClassInterface(&gItemDesc, kItemInterface), &gItemFP);
    EXPECT_EQ(GetClassInterface(&gItemDesc, kCacheInterface), nullptr);
    EXPECT_EQ(gItemFP.flags & FP_MIXIN, FP_MIXIN);
    // Function names are matched without regard to case.
    EXPECT_EQ(gItemFP.FindFunction("SETNAME")->params[0].type, TYPE_STRING);
}

TEST(FunctionPublishingTest, DispatchByIdAndName) {
    ItemInterface item;
    FPValue result;
    FPParams args{FPValue::String("a note")};
    EXPECT_EQ(item.Invoke(kSetComments, result, &args), FPS_OK);
    EXPECT_EQ(item.comments, "a note");
    ASSERT_EQ(item.Invoke(kHasComments, result), FPS_OK);
    EXPECT_EQ(result.type, TYPE_bool);
    EXPECT_TRUE(result.AsBool()) << "a bool stored under code 46 reads as Boolean";
    ASSERT_EQ(item.Invoke(item.FindFn("getName"), result), FPS_OK);
    EXPECT_STREQ(result.AsString(), "Item01");

    EXPECT_EQ(item.Invoke(42, result), FPS_NO_SUCH_FUNCTION);
    EXPECT_EQ(item.FindFn("noSuchFunction"), FP_NO_FUNCTION);
    EXPECT_EQ(item.GetID(), kItemInterface);
}

TEST(FunctionPublishingTest, ArgumentsAreCheckedAndConverted) {
    ItemInterface item;
    FPValue result;
    struct Case {
        const char* what;
        FunctionID fid;
        FPParams args;
        FPStatus expected;
    };
    // The rows share one item. The refused calls must stop before the handler, which is why the
    // name is still Item01 afterwards; the last row must get through and set both moved and flag.
    Case cases[] = {
        {"missing argument", kSetName, FPParams{}, FPS_FAIL},
        {"a number where text is declared", kSetName, FPParams{FPValue::Int(3)}, FPS_FAIL},
        {"a node where text is declared", kSetComments, FPParams{FPValue::Node(nullptr)}, FPS_FAIL},
        {"float to Boolean", kMove, FPParams{FPValue::OfPoint3(Point3(1, 2, 3)), FPValue::Float(2.0f)}, FPS_OK},
    };
    for (Case& c : cases) EXPECT_EQ(item.Invoke(c.fid, result, &c.args), c.expected) << c.what;
    EXPECT_EQ(item.name, "Item01");
    EXPECT_EQ(item.moved, Point3(1, 2, 3));
    EXPECT_TRUE(item.flag);
}

TEST(FunctionPublishingTest, TablesByReferenceAndOpaquePointersPassThrough) {
    ItemInterface item;
    Tab<int> list;
    int opaque = 0;
    FPParams args{FPValue::Pointer(TYPE_INT_TAB_BR, &list), FPValue::Pointer(TYPE_PTR, &opaque)};
    FPValue result;
    ASSERT_EQ(item.Invoke(kCollect, result, &args), FPS_OK);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[1], 5);
    EXPECT_EQ(item.lastOpaque, &opaque);
}

TEST(FunctionPublishingTest, PropertiesGoThroughGetterAndSetter) {
    ItemInterface item;
    FPValue v;
    // The name leads to the setter id kSetFlag, and an integer is accepted where the property is
    // declared Boolean.
    ASSERT_EQ(item.SetPropertyValue("useProfileTools", 0, FPValue::Int(1)), FPS_OK);
    EXPECT_TRUE(item.flag);
    ASSERT_EQ(item.GetPropertyValue("useprofiletools", 0, v), FPS_OK);
    EXPECT_TRUE(v.AsBool());
    EXPECT_EQ(item.GetPropertyValue("unknown", 0, v), FPS_NO_SUCH_FUNCTION);
}

TEST(FunctionPublishingTest, MixinWithoutDescriptorPublishesNothing) {
    SilentInterface silent;
    EXPECT_EQ(silent.GetDesc(), FPInterface::EmptyDesc());
    EXPECT_TRUE(silent.GetDesc()->IsEmpty());
    FPValue result;
    // Id 0 is a real function of ItemInterface, but the empty descriptor lists none, so the call
    // is refused.
    EXPECT_EQ(silent.Invoke(0, result), FPS_NO_SUCH_FUNCTION);
}

TEST(FunctionPublishingTest, ValuesCopyOwnedTextAndReadAcrossKinds) {
    FPValue a = FPValue::String("text");
    FPValue b = a;
    // The copy must hold its own text; sharing the buffer would let this change show through in b.
    a.SetString("changed");
    EXPECT_STREQ(b.AsString(), "text");
    struct Case {
        FPValue value;
        int asInt;
        float asFloat;
        bool asBool;
    };
    FPValue word = FPValue::Word(7);
    // 2.5 becomes 3, so a half does not go to the even neighbour. 1e30 is clamped to the largest
    // int instead of overflowing. The text "9" is not parsed and reads as zero and false.
    const Case cases[] = {
        {FPValue::Int(-3), -3, -3.0f, true},
        {FPValue::Float(2.5f), 3, 2.5f, true},  // rounded to nearest
        {FPValue::Float(1e30f), 2147483647, 1e30f, true},
        {FPValue::Bool(false), 0, 0.0f, false},
        {word, 7, 7.0f, true},
        {FPValue::String("9"), 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.AsInt(), c.asInt);
        EXPECT_FLOAT_EQ(c.value.AsFloat(), c.asFloat);
        EXPECT_EQ(c.value.AsBool(), c.asBool);
    }
}

}  // namespace
