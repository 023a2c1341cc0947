// The copies in the class clipboard are released when the host shuts down,
// while the classes they were made from still exist; every sub-operator class
// has both of its block descriptors from the moment its module is loaded, so
// a copy never outlives the descriptors its blocks read.
#include "tests/dataoperator/editing/EditingTestSupport.h"

#include <cstdlib>

#include "host/params/ClassDesc2.h"
#include "host/scene/HostServices.h"

namespace edit_test {

namespace {

const Class_ID kCondition(0x43ca0710, 0x21083d00);
const Class_ID kNotes(0x43ca0714, 0x21083d00);
const Class_ID kPipe(0x43ca0717, 0x21083d00);
const Class_ID kSwitch(0x43ca070e, 0x21083d00);

// The operator of the exit test stays reachable until the process ends.
PFDataOperator* g_exitOperator = nullptr;

}  // namespace

class ShutdownRelease : public Editing {};

// Runs first in its own process: no instance of these classes exists yet.
TEST_F(ShutdownRelease, DescriptorsHoldBothBlocksBeforeAnyInstance) {
    for (Class_ID cid : {kConvert, kCondition, kNotes, kPipe, kSwitch}) {
        auto* cd = dynamic_cast<ClassDesc2*>(GetClassDirectory().FindClass(0x200, cid));
        ASSERT_NE(cd, nullptr);
        EXPECT_EQ(cd->NumParamBlockDescs(), 2) << cd->ClassName();
        EXPECT_NE(cd->GetParamBlockDescByID(0), nullptr) << cd->ClassName();
        EXPECT_NE(cd->GetParamBlockDescByID(1), nullptr) << cd->ClassName();
    }
}

TEST_F(ShutdownRelease, ShutdownEmptiesTheClipboardAndFreesItsCopies) {
    // The operator lives as long as the watcher's reference (the clipboard
    // lets go of it too).
    PFDataOperator* op = MakeOperator().release();
    Watcher keeper(op);
    ReferenceTarget* value = Add(op, kValue);
    ReferenceTarget* convert = Add(op, kConvert, 100, 0);
    Wire(value, convert, 0, true);
    const int dependents = value->NumDependents();
    Select(convert);
    ASSERT_TRUE(op->Copy(nullptr, false));
    ASSERT_TRUE(op->CanPaste());
    // The copy of the Convert keeps the selected wire from the Value, and the
    // clipboard records that wire.
    ASSERT_EQ(value->NumDependents(), dependents + 2);
    theHold.Reset();  // no undo record keeps the copy alive
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    EXPECT_FALSE(op->CanPaste());
    EXPECT_EQ(value->NumDependents(), dependents) << "the copy was deleted";
    EXPECT_FALSE(op->HasCloneCopy());
}

// The order that crashed at exit: a class first made after the first copy,
// whose copy then sits in the clipboard when the process ends.
TEST_F(ShutdownRelease, ExitWithACopyOfAClassFirstMadeAfterTheFirstCopyIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PFDataOperator* op = g_exitOperator = MakeOperator().release();
            ReferenceTarget* output = Add(op, kOutputStandard);
            Select(output);
            op->Copy(nullptr, false);
            Select(output, false);
            ReferenceTarget* convert = Add(op, kConvert, 100, 0);
            Wire(Add(op, kValue, 0, 100), convert, 0, true);
            Select(convert);
            op->Copy(nullptr, false);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace edit_test
