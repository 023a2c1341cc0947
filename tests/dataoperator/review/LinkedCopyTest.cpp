// Copy and Paste of items linked to an Output New: the copies link to the
// Output New they were linked to, or to its copy when it was copied with
// them; no copy of an Output New is made that no graph holds.
#include "tests/dataoperator/editing/EditingTestSupport.h"

#include "core/ICVNDataExposure.h"

namespace edit_test {

namespace {

const Class_ID kOutputCustom(0x43ca0705, 0x21083d00);
const Class_ID kInputCustom(0x43ca0702, 0x21083d00);

ICVNDataExposure* Exposure(ReferenceTarget* t) {
    return t ? static_cast<ICVNDataExposure*>(t->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
}

struct LinkCase {
    const char* name;
    Class_ID cid;
    int link;  // Amount Change: record 0 (Is Current Parent) takes a Bool channel
};
const LinkCase kCases[] = {
    {"Output Custom", kOutputCustom, 0},
    {"Input Custom", kInputCustom, 0},
    {"Amount Change", kAmountChange, 0},
};

ReferenceTarget* ClipboardCopyOf(Class_ID cid) {
    IParamBlock2* clip = PFDataOperator::Clipboard();
    for (int i = 0; i < clip->GetInt(0); ++i)
        if (ReferenceTarget* t = clip->GetReferenceTarget(1, 0, i); t && t->ClassID() == cid) return t;
    return nullptr;
}

}  // namespace

class LinkedCopies : public Editing {
protected:
    void SetUp() override {
        Editing::SetUp();
        HoldSuspendGuard guard;
        GetCOREInterface()->ResetScene();
    }
    // Expects link `link` of item to point to creator and to be valid.
    static void ExpectLinkedTo(ReferenceTarget* item, int link, ReferenceTarget* creator, const std::string& where) {
        ICVNDataExposure* e = Exposure(item);
        ASSERT_NE(e, nullptr) << where;
        EXPECT_EQ(e->GetDataChannelLinkCreator(link), creator) << where;
        int handle = 0;
        EXPECT_TRUE(e->IsDataChannelLinkValid(link, handle)) << where;
        EXPECT_EQ(e->GetLinkedDataHandle(link), Exposure(creator)->GetDataHandle()) << where;
    }
};

TEST_F(LinkedCopies, LinksStayWithinTheCopiedSetAndCopyNoOutputNewOfTheirOwn) {
    for (const LinkCase& c : kCases) {
        for (bool withCreator : {false, true}) {
            const std::string where = std::string(c.name) + (withCreator ? " with" : " without") + " its Output New";
            auto op = MakeOperator();
            ReferenceTarget* creator = Add(op.get(), kOutputNew);
            ReferenceTarget* linker = Add(op.get(), c.cid, 200, 0);
            {
                HoldSuspendGuard guard;
                Item(creator)->SetInputType(0, CVNRawDataType::Bool);
                Exposure(linker)->SetDataChannelLink(c.link, creator);
                Exposure(linker)->UpdateDataChannelLink(c.link, nullptr);
            }
            Select(linker);
            if (withCreator) Select(creator);
            ASSERT_TRUE(op->Copy(nullptr, false)) << where;

            // The clipboard's copy links to the original Output New, or to the
            // clipboard's own copy of it.
            ReferenceTarget* copiedCreator = ClipboardCopyOf(kOutputNew);
            EXPECT_EQ(copiedCreator != nullptr, withCreator) << where;
            ExpectLinkedTo(ClipboardCopyOf(c.cid), c.link, withCreator ? copiedCreator : creator, where + ", copy");

            auto other = MakeOperator();
            ASSERT_TRUE(other->Paste(false, 0, 0)) << where;
            std::vector<ReferenceTarget*> pasted = OfClass(other.get(), c.cid);
            std::vector<ReferenceTarget*> pastedCreators = OfClass(other.get(), kOutputNew);
            ASSERT_EQ(pasted.size(), 1u) << where;
            ASSERT_EQ(pastedCreators.size(), withCreator ? 1u : 0u) << where;
            ExpectLinkedTo(pasted[0], c.link, withCreator ? pastedCreators[0] : creator, where + ", pasted");
            // The original keeps its link.
            ExpectLinkedTo(linker, c.link, creator, where + ", original");
        }
    }
}

// Pasting the original items (instanced) and cloning by drag follow the same
// rule; instances keep the link of the parameters they share.
TEST_F(LinkedCopies, InstancedPasteAndCloneLinkToTheNewOutputNew) {
    auto op = MakeOperator();
    ReferenceTarget* creator = Add(op.get(), kOutputNew);
    ReferenceTarget* custom = Add(op.get(), kOutputCustom, 200, 0);
    ReferenceTarget* input = Add(op.get(), kInputCustom, 400, 0);
    {
        HoldSuspendGuard guard;
        for (ReferenceTarget* t : {custom, input}) {
            Exposure(t)->SetDataChannelLink(0, creator);
            Exposure(t)->UpdateDataChannelLink(0, nullptr);
        }
    }
    for (ReferenceTarget* t : {creator, custom, input}) Select(t);
    ASSERT_TRUE(op->Copy(nullptr, false));
    auto other = MakeOperator();
    ASSERT_TRUE(other->Paste(true, 0, 0));
    ReferenceTarget* newCreator = OfClass(other.get(), kOutputNew).at(0);
    ExpectLinkedTo(OfClass(other.get(), kOutputCustom).at(0), 0, newCreator, "instanced output");
    ExpectLinkedTo(OfClass(other.get(), kInputCustom).at(0), 0, creator, "instance");
    ExpectLinkedTo(input, 0, creator, "instanced original");

    ICVNDataOperator::m_cloneDataOp = op.get();
    ASSERT_TRUE(ICVNDataOperator::MakeCloneCopy(nullptr, false));
    ASSERT_TRUE(ICVNDataOperator::PasteClone(false, 10, 10));
    ICVNDataOperator::m_cloneDataOp = nullptr;
    ASSERT_EQ(OfClass(op.get(), kOutputNew).size(), 2u);
    ReferenceTarget* cloneCreator = OfClass(op.get(), kOutputNew).at(1);
    ExpectLinkedTo(OfClass(op.get(), kOutputCustom).at(1), 0, cloneCreator, "cloned output");
    ExpectLinkedTo(OfClass(op.get(), kInputCustom).at(1), 0, cloneCreator, "cloned input");
    ExpectLinkedTo(custom, 0, creator, "original output");
}

}  // namespace edit_test
