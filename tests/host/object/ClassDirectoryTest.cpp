// The class directory with descriptors made in the test: directory order,
// look-ups, creation by id, refusal of a taken id, and removal of a module's
// classes.
#include "host/base/Log.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/FPInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the class directory with descriptors that live on each test's stack: the directory hands
// back the same pointers it was given, so every test declares its descriptors before the
// directory. FakeDesc answers the ids, name and visibility it was built with. Its Create returns a
// Made that records the first word of the class id and the loading flag, which shows which
// descriptor ran and how it was called. The last test leaves the directory out and looks at the
// interface list that a class descriptor keeps itself.
struct Made {
    int kind;
    bool loading;
};

class FakeDesc : public ClassDesc {
public:
    FakeDesc(SClass_ID sid, Class_ID cid, const char* name, int isPublic = 1)
        : sid(sid), cid(cid), name(name), pub(isPublic) {}
    int IsPublic() override { return pub; }
    // The object leaves as void*, so the caller owns it and must cast it back to exactly Made
    // before deleting it.
    void* Create(BOOL loading) override { return new Made{int(cid.PartA()), loading != FALSE}; }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return sid; }
    Class_ID ClassID() override { return cid; }
    const TCHAR* Category() override { return "Test"; }

private:
    SClass_ID sid;
    Class_ID cid;
    const char* name;
    int pub;
};

TEST(ClassDirectory, KeepsRegistrationOrderPerSuperClassAndDirectoryOrderAcross) {
    // Ids run 3, 1, 2 within 0x200, and the larger super class id comes first, so sorting by
    // either id would give a different order from registration. C is the only private class.
    FakeDesc a(0x200, Class_ID(3, 0), "A"), b(0x50, Class_ID(1, 0), "B"), c(0x200, Class_ID(1, 0), "C", 0),
        d(0x200, Class_ID(2, 0), "D");
    ClassDirectory dir;
    for (ClassDesc* cd : {static_cast<ClassDesc*>(&a), static_cast<ClassDesc*>(&b), static_cast<ClassDesc*>(&c),
                          static_cast<ClassDesc*>(&d)})
        ASSERT_TRUE(dir.AddClass(cd));

    ASSERT_EQ(dir.Count(), 2);
    EXPECT_EQ(dir[0].SuperID(), 0x200u);  // first registered super class first
    EXPECT_EQ(dir[1].SuperID(), 0x50u);
    SubClassList* refTargets = dir.GetClassList(0x200);
    ASSERT_NE(refTargets, nullptr);
    std::string order;
    for (int i = 0; i < refTargets->Count(ACC_ALL); ++i) order += (*refTargets)[i].ClassName().data();
    EXPECT_EQ(order, "ACD");  // registration order, not id order, private classes included
    EXPECT_EQ(refTargets->Count(ACC_PUBLIC), 2);
    EXPECT_EQ(refTargets->Count(ACC_PRIVATE), 1);
    // The answer is a position, not an id: A, C and D sit at 0, 1 and 2, and a miss gives -1.
    EXPECT_EQ(refTargets->FindClass(Class_ID(2, 0)), 2);
    EXPECT_EQ(refTargets->FindClass(Class_ID(9, 0)), -1);
    EXPECT_EQ(refTargets->FindClass("C"), 1);
    EXPECT_EQ(dir.GetClassList(0x10), nullptr);

    // B has the same class id under 0x50, so the super class must take part in the look-up.
    EXPECT_EQ(dir.FindClass(0x200, Class_ID(1, 0)), &c);
    EXPECT_EQ(dir.FindClass(0x50, Class_ID(3, 0)), nullptr);  // ids are per super class
    ClassEntry* entry = dir.FindClassEntry(0x50, Class_ID(1, 0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DllNumber(), -1);
    EXPECT_TRUE(entry->IsLoaded());
    EXPECT_EQ(entry->FullCD(), &b);
}

TEST(ClassDirectory, CreatesByIdAndAnswersNullForUnknownIds) {
    FakeDesc a(0x200, Class_ID(7, 1), "A");
    ClassDirectory dir;
    dir.AddClass(&a);
    auto* made = static_cast<Made*>(dir.CreateInstance(0x200, Class_ID(7, 1)));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, 7);
    EXPECT_FALSE(made->loading);
    delete made;
    // A difference in the second id word alone, or in the super class alone, is enough to miss.
    EXPECT_EQ(dir.CreateInstance(0x200, Class_ID(7, 2)), nullptr);
    EXPECT_EQ(dir.CreateInstance(0x201, Class_ID(7, 1)), nullptr);
}

TEST(ClassDirectory, RefusesATakenIdAndKeepsTheFirstClass) {
    FakeDesc first(0x200, Class_ID(5, 5), "First"), second(0x200, Class_ID(5, 5), "Second");
    ClassDirectory dir;
    // The log is shared by the whole process; entries left by earlier tests would upset the count
    // below.
    GetHostLog().Clear();
    EXPECT_TRUE(dir.AddClass(&first));
    EXPECT_FALSE(dir.AddClass(&second));
    EXPECT_FALSE(dir.AddClass(nullptr));
    EXPECT_EQ(dir.FindClass(0x200, Class_ID(5, 5)), &first);
    EXPECT_EQ(dir.GetClassList(0x200)->Count(), 1);
    ASSERT_EQ(GetHostLog().Entries().size(), 2u);
    EXPECT_NE(GetHostLog().Entries()[0].text.find("Second"), std::string::npos);
    EXPECT_NE(GetHostLog().Entries()[0].text.find("0x5,0x5"), std::string::npos);
}

TEST(ClassDirectory, RemovingAModulesClassesLeavesTheOthers) {
    FakeDesc a(0x200, Class_ID(1, 0), "A"), b(0x200, Class_ID(2, 0), "B"), c(0x50, Class_ID(1, 0), "C");
    ClassDirectory dir;
    dir.AddClass(&a, 0);
    dir.AddClass(&b, 1);
    dir.AddClass(&c, 0);
    // Module 0 owns A and C. C was the only class under 0x50, so that whole list goes and the
    // count falls from 2 to 1.
    dir.RemoveDllClasses(0);
    EXPECT_EQ(dir.FindClass(0x200, Class_ID(1, 0)), nullptr);
    EXPECT_EQ(dir.FindClass(0x200, Class_ID(2, 0)), &b);
    EXPECT_EQ(dir.GetClassList(0x50), nullptr);
    EXPECT_EQ(dir.Count(), 1);
    EXPECT_TRUE(dir.AddClass(&a, 2));  // the id is free again
}

TEST(ClassDesc, FindsItsFunctionPublishingInterfacesById) {
    FakeDesc cd(0x200, Class_ID(8, 8), "WithInterfaces");
    EXPECT_EQ(cd.NumInterfaces(), 0);
    // Building an interface descriptor with &cd already adds it to cd, which is why the explicit
    // add below is the second one.
    FPInterfaceDesc first(Interface_ID(0x11, 0x22), "first", 0, &cd, FP_MIXIN);
    FPInterfaceDesc second(Interface_ID(0x11, 0x23), "second", 0, &cd, FP_MIXIN);
    cd.AddInterface(&first);  // a second add of the same interface is ignored
    ASSERT_EQ(cd.NumInterfaces(), 2);
    EXPECT_EQ(cd.GetInterfaceAt(0), &first);
    EXPECT_EQ(cd.GetInterfaceAt(2), nullptr);
    EXPECT_EQ(cd.GetInterface(Interface_ID(0x11, 0x23)), &second);  // both words count
    EXPECT_EQ(cd.GetInterface(Interface_ID(0x11, 0x24)), nullptr);
}

}  // namespace
