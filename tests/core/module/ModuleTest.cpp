// The core library as a module: exports, the string ring, the converter
// factory over test doubles of the converter classes, the sub-operator class
// list of data operators and the clone forwarding.
#include <cstring>

#include "../CoreTestSupport.h"
#include "core/CVNCoreModule.h"
#include "host/object/PluginExports.h"

// C linkage makes these declarations match the unmangled names the module exports.
extern "C" const TCHAR* LibDescription();
extern "C" int LibNumberClasses();
extern "C" ClassDesc* LibClassDesc(int);
extern "C" ULONG LibVersion();

TEST(Module, ExportsDescribeAModuleWithoutClasses) {
    ASSERT_NE(LibDescription(), nullptr);
    // Only the first 19 characters, the length of the expected text, are compared, so the
    // description may go on after them.
    EXPECT_EQ(std::strncmp(LibDescription(), "Corvane Core Module", 19), 0);
    EXPECT_EQ(LibNumberClasses(), 0);
    // With zero classes even index 0 is out of range and gives null.
    EXPECT_EQ(LibClassDesc(0), nullptr);
    EXPECT_EQ(LibVersion(), 0x23281500u);
}

// GetString returns pointers into a ring of four buffers, so a text stays valid for three further
// calls and the fourth overwrites it. The test does not depend on where the ring stands at the
// start.
TEST(Module, StringRingKeepsFourTexts) {
    char* first = GetString(kCoreStringParameters);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "Parameters");
    GetString(kCoreStringInputs);
    GetString(kCoreStringInputs);
    // The fourth call of the test. It uses up a slot although it returns null, which is why the
    // next call comes back to the first buffer.
    EXPECT_EQ(GetString(9999), nullptr);  // missing: null, and the ring still moves on
    EXPECT_STREQ(first, "Parameters");
    char* fifth = GetString(kCoreStringInputs);
    EXPECT_EQ(fifth, first);
    EXPECT_STREQ(first, "Inputs");
}

// ---- converter factory ----

namespace {

enum class ConverterMode { Normal, WithoutItem };
// The class descriptor's Create has no parameter for these settings, so the tests pass the mode
// and read the counts through globals.
ConverterMode g_mode = ConverterMode::Normal;
int g_created = 0;
int g_deleted = 0;

// A target that is not an item. It stands for a class that can be created but is of no use as a
// converter.
class PlainTarget : public ReferenceTarget {
public:
    PlainTarget() { ++g_created; }
    ~PlainTarget() override { ++g_deleted; }
};

class FakeConverter : public TestSubOp {
public:
    explicit FakeConverter(bool condition) : TestSubOp(2), condition(condition) { ++g_created; }
    ~FakeConverter() override { ++g_deleted; }
    // The condition variant takes only Int, Real and Time in socket 0; the other variant takes any
    // type there. The accepted type is kept, because the output check depends on it.
    bool SetInputType(int i, CVNRawDataType type) override {
        if (i != 0) return false;
        if (condition) {
            if (type != CVNRawDataType::Int && type != CVNRawDataType::Real && type != CVNRawDataType::Time)
                return false;
        }
        input = type;
        return true;
    }
    // Has to follow SetInputType, since the answer depends on the input type. The condition
    // variant refuses every output type, and the other one refuses Bool as well as pairs that do
    // not convert.
    bool SetOutputType(CVNRawDataType type) override {
        if (condition || type == CVNRawDataType::Bool || !CanConvertDataType(input, type)) return false;
        outputType = type;
        return true;
    }
    bool condition;
    CVNRawDataType input;
};

class ConverterDesc : public ClassDesc {
public:
    ConverterDesc(bool condition, Class_ID id) : condition(condition), id(id) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override {
        // The pointer becomes a ReferenceTarget before it turns into void, because the receiver
        // casts it back to that type. With several bases the addresses could differ otherwise.
        if (g_mode == ConverterMode::WithoutItem) return static_cast<ReferenceTarget*>(new PlainTarget);
        return static_cast<ReferenceTarget*>(new FakeConverter(condition));
    }
    const TCHAR* ClassName() override { return condition ? "Condition" : "Convert"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return id; }
    const TCHAR* Category() override { return "Test"; }
    bool condition;
    Class_ID id;
};

void RegisterConverters() {
    // The directory is given the addresses, so the descriptors are static and live on after the
    // call. The static flag below makes repeated calls from several tests register them once.
    static ConverterDesc condition(true, Class_ID(0x43ca0710, 0x21083d00));
    static ConverterDesc convert(false, Class_ID(0x43ca0708, 0x21083d00));
    static bool done = GetClassDirectory().AddClass(&condition) && GetClassDirectory().AddClass(&convert);
    (void)done;
}

}  // namespace

TEST(ConverterFactory, CreatesTheConverterSetToTheTwoTypes) {
    RegisterConverters();
    g_mode = ConverterMode::Normal;
    // A target type of Bool selects the condition converter, so only its input type is checked
    // here.
    auto* condition = static_cast<ReferenceTarget*>(CreateConverterInstance(CVNRawDataType::Int, CVNRawDataType::Bool));
    ASSERT_NE(condition, nullptr);
    auto* c = dynamic_cast<FakeConverter*>(condition);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->condition);
    EXPECT_EQ(c->input, CVNRawDataType::Int);
    // The caller owns the new converter and has to delete it.
    condition->DeleteThis();

    auto* convert =
        static_cast<ReferenceTarget*>(CreateConverterInstance(CVNRawDataType::Vector, CVNRawDataType::Pair));
    ASSERT_NE(convert, nullptr);
    auto* v = dynamic_cast<FakeConverter*>(convert);
    EXPECT_FALSE(v->condition);
    EXPECT_EQ(v->input, CVNRawDataType::Vector);
    EXPECT_EQ(v->outputType, CVNRawDataType::Pair);
    convert->DeleteThis();
}

// The expected number of created objects tells where the refusal happens. Zero means the type pair
// was turned down before anything was made; one means an object was made, turned out not to be an
// item and had to be deleted again.
TEST(ConverterFactory, RefusalsLeaveNothingBehind) {
    RegisterConverters();
    struct Case {
        CVNRawDataType from, to;
        ConverterMode mode;
        int created;
    };
    const Case cases[] = {
        {CVNRawDataType::Bool, CVNRawDataType::Time, ConverterMode::Normal, 0},  // does not convert
        {CVNRawDataType::Real, CVNRawDataType::Real, ConverterMode::Normal, 0},
        {CVNRawDataType::Quat, CVNRawDataType::Bool, ConverterMode::Normal, 0},  // no such pair
        {CVNRawDataType::Int, CVNRawDataType::Real, ConverterMode::WithoutItem, 1},
        {CVNRawDataType::Int, CVNRawDataType::Bool, ConverterMode::WithoutItem, 1},
    };
    for (const Case& tc : cases) {
        g_mode = tc.mode;
        g_created = g_deleted = 0;
        EXPECT_EQ(CreateConverterInstance(tc.from, tc.to), nullptr);
        EXPECT_EQ(g_created, tc.created);
        EXPECT_EQ(g_deleted, g_created);  // nothing leaks
    }
    // The mode is global, so it is put back for whatever runs next.
    g_mode = ConverterMode::Normal;
}

// ---- sub-operator classes of data operators ----

namespace {

// A class descriptor for listing only. Create returns null, so the list has to be built from what
// the descriptor itself says.
class SubOpClass : public ClassDesc {
public:
    SubOpClass(const char* name, Class_ID id, const char* display = nullptr, bool offered = true)
        : name(name), display(display), id(id), offered(offered) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return id; }
    const TCHAR* Category() override { return "Test"; }
    Class_ID SubClassID() override { return Class_ID(0x3bb71e01, 0x1eb34000); }
    INT_PTR Execute(int cmd, ULONG_PTR arg1, ULONG_PTR, ULONG_PTR) override {
        // The display name is written through the first argument, and 1 tells that there is one.
        // Without it the result is 0 and the list shows the class name.
        if (cmd == 426 && display) {
            *reinterpret_cast<const char**>(arg1) = display;
            return 1;
        }
        // Here the answer lies in the bool, not in the result, which is 0 either way. For an
        // offered class the caller's value is left as it was.
        if (cmd == 427 && !offered) *reinterpret_cast<bool*>(arg1) = false;
        return 0;
    }
    const char* name;
    const char* display;
    Class_ID id;
    bool offered;
};

void RegisterSubOpClasses() {
    // Each entry covers one rule: two names that differ only in case, a display name unlike the
    // class name, two classes tied to a variant, one excluded by its class id, and one that
    // declines to be offered.
    static SubOpClass classes[] = {
        {"zeta", Class_ID(0x7e5a0001, 1)},
        {"Zeta", Class_ID(0x7e5a0002, 1)},
        {"internal", Class_ID(0x7e5a0003, 1), "Alpha"},
        {"Icon", Class_ID(0x43ca0711, 0x21083d00)},
        {"Output Test", Class_ID(0x43ca0707, 0x21083d00)},
        {"Excluded", Class_ID(0x6ad65f5c, 5)},
        {"Hidden", Class_ID(0x7e5a0004, 1), nullptr, false},
    };
    static bool done = false;
    if (done) return;
    done = true;
    for (SubOpClass& c : classes) GetClassDirectory().AddClass(&c);
}

std::vector<std::string> Offered(TestDataOperator& op) {
    std::vector<std::string> names;
    // Each name is copied into a string at once, because the next call overwrites the shared
    // buffer.
    for (int i = 0; i < op.NumSubOperatorClasses(); ++i) names.push_back(op.SubOperatorName(i));
    return names;
}

}  // namespace

TEST(SubOperatorClasses, OfferedByVariantInByteWiseDisplayOrder) {
    RegisterSubOpClasses();
    TestDataOperator plain, icon, testIcon;
    icon.icon = true;
    testIcon.icon = testIcon.test = true;
    // Alpha comes first although its class name is internal, so display names decide the order.
    // Upper case Z (0x5a) sorts before lower case z (0x7a).
    EXPECT_EQ(Offered(plain), (std::vector<std::string>{"Alpha", "Zeta", "zeta"}));
    EXPECT_EQ(Offered(icon), (std::vector<std::string>{"Alpha", "Icon", "Zeta", "zeta"}));
    EXPECT_EQ(Offered(testIcon), (std::vector<std::string>{"Alpha", "Icon", "Output Test", "Zeta", "zeta"}));
    EXPECT_STREQ(plain.SubOperatorName(-1), "undefined");
    // Three classes are offered, so index 3 is the first one past the end.
    EXPECT_EQ(plain.SubOperatorClass(3), nullptr);
    EXPECT_STREQ(plain.SubOperatorClass(0)->ClassName(), "internal");
    char* first = plain.SubOperatorName(0);
    char* second = plain.SubOperatorName(1);
    EXPECT_EQ(first, second);  // one shared buffer
}

TEST(CloneForwarding, ReachesTheOperatorHoldingTheCloneBuffer) {
    // With no operator holding the clone buffer, both calls must return false.
    EXPECT_FALSE(ICVNDataOperator::MakeCloneCopy(nullptr, true));
    EXPECT_FALSE(ICVNDataOperator::PasteClone(true, 1, 2));
    {
        TestDataOperator op;
        // Set by hand here. The static calls then have to reach this operator, which counts the
        // copy and keeps the paste position.
        ICVNDataOperator::m_cloneDataOp = &op;
        EXPECT_TRUE(ICVNDataOperator::MakeCloneCopy(&op, false));
        EXPECT_EQ(op.cloneCalls, 1);
        EXPECT_TRUE(ICVNDataOperator::PasteClone(false, 3, 4));
        EXPECT_EQ(op.lastPaste, (std::pair<int, int>{3, 4}));
    }
    // The operator is gone: the pointer was cleared with it.
    EXPECT_EQ(ICVNDataOperator::m_cloneDataOp, nullptr);
    // With the pointer cleared, the call gives false instead of reaching a destroyed operator.
    EXPECT_FALSE(ICVNDataOperator::PasteClone(true, 1, 2));
}
