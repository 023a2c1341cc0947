// Every class that holds a parameter block takes only a block of its own
// class from a file. For each class of the demo scenes that holds a block
// (every sub-operator class, the data operators, the caches, the display:
// the launch demo gets one unwired item of each sub-operator class), and for
// each of its blocks, a scene the test saves is damaged so that one object's
// slot names another class's block of the same id; the load keeps a block of
// the object's own class with its defaults and says so in one warning that
// names the object, quickly and cheaply.
//
// Most sub-operator classes make their blocks when an object is created for
// a load too; a refused block then left the object running with those
// defaults without a word.
//
// Its names live in a namespace of their own: this source may share a
// translation unit with the folder's other tests.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "core/ICVNDataOperator.h"
#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/SavedStreamChunks.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/SceneStreams.h"

namespace block_ownership {

namespace fs = std::filesystem;
using namespace saved_stream;

// The sub-class of every sub-operator class.
constexpr Class_ID kSubOperatorSubClassID(0x3bb71e01, 0x1eb34000);
using badinput::kPlugins;

struct Folder {
    explicit Folder(const char* tag)
        : path(fs::temp_directory_path() /
               (std::string("zava_block_ownership_") + tag + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

ClassDesc2* BlockClass(const StreamObject& o) {
    return dynamic_cast<ClassDesc2*>(GetClassDirectory().FindClass(SClass_ID(o.superClassID), o.classID));
}

// The class that declares a stored block.
ClassDesc2* DeclaringClass(const StreamObject& block) {
    return dynamic_cast<ClassDesc2*>(GetClassDirectory().FindClass(SClass_ID(block.blockSuper), block.blockClass));
}

ClassDesc2* ClassOf(ReferenceMaker* obj) {
    return dynamic_cast<ClassDesc2*>(GetClassDirectory().FindClass(obj->SuperClassID(), obj->ClassID()));
}

// The blocks every object of a class holds in its own slots.
std::vector<ParamBlockDesc2*> SlotBlocks(ClassDesc2* cd) {
    std::vector<ParamBlockDesc2*> out;
    for (int i = 0; cd && i < cd->NumParamBlockDescs(); ++i) {
        ParamBlockDesc2* d = cd->GetParamBlockDesc(i);
        if (d && !d->IsClassParams() && (d->flags & P_AUTO_CONSTRUCT) && d->ref_no >= 0) out.push_back(d);
    }
    return out;
}

// Every object of the open scene: the nodes, their objects and all they
// reference.
std::vector<ReferenceMaker*> SceneObjects() {
    std::vector<ReferenceMaker*> out;
    std::set<ReferenceMaker*> seen;
    std::function<void(ReferenceMaker*)> visit = [&](ReferenceMaker* m) {
        if (!m || !seen.insert(m).second) return;
        out.push_back(m);
        for (int i = 0; i < m->NumRefs(); ++i) visit(m->GetReference(i));
    };
    std::function<void(INode*)> nodes = [&](INode* n) {
        for (int i = 0; n && i < n->NumberOfChildren(); ++i) {
            INode* child = n->GetChildNode(i);
            visit(child);
            nodes(child);
        }
    };
    nodes(GetCOREInterface()->GetRootNode());
    return out;
}

// The objects of the open scene whose block slots hold what their class
// does not take, in words.
std::vector<std::string> ForeignBlocks() {
    std::vector<std::string> out;
    for (ReferenceMaker* m : SceneObjects()) {
        ClassDesc2* cd = ClassOf(m);
        for (ParamBlockDesc2* d : SlotBlocks(cd)) {
            if (d->ref_no >= m->NumRefs()) continue;
            auto* held = dynamic_cast<IParamBlock2*>(m->GetReference(d->ref_no));
            if (held && (held->GetDesc() == d || cd->TakesBlockFor(d, held->GetDesc()))) continue;
            out.push_back(ObjectNameForUser(m) + " slot " + std::to_string(d->ref_no) + " holds " +
                          (held && held->GetDesc() && held->GetDesc()->cd ? held->GetDesc()->cd->ClassName()
                                                                          : std::string("no block of a known class")));
        }
    }
    return out;
}

// Puts one item of every sub-operator class the operator of node `name`
// takes into it (unwired), so that the saved scene holds every class; the
// names of the classes so added.
// The warnings and errors logged since the log counted `logged` entries.
std::string WarningsSince(unsigned long long logged) {
    const std::deque<LogRecord>& entries = GetHostLog().Entries();
    const unsigned long long made = GetHostLog().Logged() - logged;
    std::string text;
    for (std::size_t i = entries.size() - std::min<std::size_t>(entries.size(), made); i < entries.size(); ++i)
        if (entries[i].type & (SYSLOG_WARN | SYSLOG_ERROR)) text += entries[i].title + ": " + entries[i].text + "\n";
    return text;
}

std::set<std::string> AddEverySubOperatorClass(const char* name) {
    std::set<std::string> added;
    INode* node = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), name);
    Object* object = node ? node->GetObjectRef() : nullptr;
    auto* op = object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
    SubClassList* list = GetClassDirectory().GetClassList(SClass_ID(0x200));
    for (int i = 0; op && list && i < list->Count(ACC_ALL); ++i) {
        ClassDesc* cd = (*list)[i].CD();
        if (!cd || !(cd->SubClassID() == kSubOperatorSubClassID)) continue;
        auto* item = static_cast<ReferenceTarget*>(static_cast<Animatable*>(cd->Create(FALSE)));
        if (!item) continue;
        if (op->AddSubOperator(item))
            added.insert(cd->ClassName() ? cd->ClassName() : "");
        else
            item->DeleteMe();
    }
    return added;
}

// One case: an object's slot of its own block `blockID`, and the index of
// another class's block of that id the damage points it at.
struct Swap {
    int owner = -1;
    std::size_t slotAt = 0;
    int donor = -1;
    ParamBlockDesc2* own = nullptr;
};

TEST(BlockOwnership, EveryClassTakesOnlyItsOwnBlockAndSaysSoWhenAFileGivesAnother) {
    Folder folder("swap");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    std::set<std::pair<std::uint64_t, int>> covered;  // (class, block id) swapped so far
    std::set<std::string> classesCovered;
    std::set<std::string> everyClass;
    for (const DemoSceneEntry& scene : DemoScenes()) {
        SCOPED_TRACE(scene.name);
        GetCOREInterface()->ResetScene();
        ASSERT_NE(scene.build(4, 5, error), nullptr) << error;
        // The demo with every sub-operator class besides.
        if (std::string(scene.name) == "launch") {
            everyClass = AddEverySubOperatorClass("Launch");
            EXPECT_GE(everyClass.size(), 20u);
        }
        const fs::path saved = folder.path / (std::string(scene.name) + ".zvs");
        ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
        const Stream stream = Saved(saved);
        ASSERT_FALSE(stream.objects.empty());

        // As saved, the scene loads without a word: neither in the load's
        // report nor in the log, where a refused reference is told.
        {
            GetCOREInterface()->ResetScene();
            SceneLoadReport report;
            const unsigned long long logged = GetHostLog().Logged();
            ASSERT_EQ(LoadSceneFile(saved.string(), &report), IO_OK);
            EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
            EXPECT_EQ(Joined(ForeignBlocks()), "");
            EXPECT_EQ(WarningsSince(logged), "");
        }

        // The first object of each class that holds a block, once per class
        // and block id over all scenes.
        std::vector<Swap> swaps;
        for (std::size_t i = 0; i < stream.objects.size(); ++i) {
            const StreamObject& o = stream.objects[i];
            ClassDesc2* cd = o.classID == kParamBlock2ClassID ? nullptr : BlockClass(o);
            if (!cd) continue;
            for (std::size_t at : o.slots) {
                const int target = std::int32_t(LoadLE32(&stream.bytes[at]));
                if (target < 0 || target >= int(stream.objects.size())) continue;
                const StreamObject& block = stream.objects[std::size_t(target)];
                if (!(block.blockClass == o.classID) || block.blockID < 0) continue;
                const std::uint64_t key = (std::uint64_t(o.classID.PartA()) << 32) | o.classID.PartB();
                if (!covered.insert({key, block.blockID}).second) continue;
                ParamBlockDesc2* own = cd->GetParamBlockDescByID(BlockID(block.blockID));
                ASSERT_NE(own, nullptr);
                // Another class's block of the same id that this class does
                // not take as a sibling's.
                int donor = -1;
                for (std::size_t k = 0; donor < 0 && k < stream.objects.size(); ++k) {
                    const StreamObject& other = stream.objects[k];
                    if (other.blockID != block.blockID || other.blockClass == o.classID) continue;
                    ClassDesc2* otherClass = DeclaringClass(other);
                    ParamBlockDesc2* otherDesc = otherClass ? otherClass->GetParamBlockDescByID(BlockID(other.blockID)) : nullptr;
                    if (otherDesc && !cd->TakesBlockFor(own, otherDesc)) donor = int(k);
                }
                if (donor >= 0) swaps.push_back({int(i), at, donor, own});
            }
        }

        for (const Swap& swap : swaps) {
            ClassDesc2* cd = BlockClass(stream.objects[std::size_t(swap.owner)]);
            const std::string className = cd->ClassName() ? cd->ClassName() : "";
            SCOPED_TRACE(className + " block " + std::to_string(swap.own->ID));
            classesCovered.insert(className);
            std::vector<std::uint8_t> bytes = stream.bytes;
            StoreLE32(&bytes[swap.slotAt], std::uint32_t(swap.donor));
            const fs::path damaged = folder.path / "damaged.zvs";
            ASSERT_TRUE(WriteRawSceneFile(damaged, bytes));

            GetCOREInterface()->ResetScene();
            const int assertionsBefore = AssertionCount();
            const long peakBefore = PeakKilobytes();
            const auto start = std::chrono::steady_clock::now();
            SceneLoadReport report;
            ASSERT_EQ(LoadSceneFile(damaged.string(), &report), IO_OK);
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
            EXPECT_LT(PeakKilobytes() - peakBefore, 400L * 1024);
            EXPECT_EQ(AssertionCount(), assertionsBefore);

            // Every object holds its own class's blocks.
            EXPECT_EQ(Joined(ForeignBlocks()), "");
            // One warning, naming an object of the class and the block.
            ASSERT_EQ(report.problems.size(), 1u) << Joined(report.problems);
            const std::string& line = report.problems[0];
            const std::string lost = ": its \"" + swap.own->int_name + "\" block was lost";
            bool named = false;
            for (ReferenceMaker* m : SceneObjects()) {
                if (m->ClassID() != cd->ClassID()) continue;
                const std::string name = ObjectNameForUser(m);
                if (line.find(name + lost) != std::string::npos) {
                    named = true;
                    // The block it holds has the class's defaults.
                    auto* block = dynamic_cast<IParamBlock2*>(m->GetReference(swap.own->ref_no));
                    ASSERT_NE(block, nullptr);
                    EXPECT_EQ(block->GetDesc(), swap.own);
                }
            }
            EXPECT_TRUE(named) << line;
            EXPECT_NE(line.find("defaults"), std::string::npos) << line;
        }
    }
    GetCOREInterface()->ResetScene();
    // The demo scenes hold the input, output, value, logic and scene
    // sub-operators and the data operators, caches and display.
    std::string names;
    for (const std::string& name : classesCovered) names += "\"" + name + "\" ";
    for (const char* expected : {"InputStandard", "OutputStandard", "Particles", "Function", "Geometry"})
        EXPECT_TRUE(classesCovered.count(expected)) << expected << " among " << names;
    for (const std::string& name : everyClass) EXPECT_TRUE(classesCovered.count(name)) << name << " among " << names;
}

}  // namespace block_ownership
