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
// A damaged file may also name one block in the block slots of two objects
// of the same class. The block stays with the first of them in the file's
// order (a block stores no owner; the program numbers an object before the
// blocks it holds), and the other gets a block of its own with its class's
// defaults and one warning naming it. Sharing it, an edit of one changed
// the other and deleting one left the other a block whose owner was gone.
// Instances are the exception: Paste Instanced gives a graph item that is
// no data output the main block (reference 0) of the one it copies, so such
// a file is what the program writes, and both keep the block silently.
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
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNDataOutput.h"
#include "core/IPDViewItem.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamTypes.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/SavedStreamChunks.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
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

// ---- one block named by the block slots of two objects of one class ----

// The node an object belongs to: the one whose object it is, or whose object
// holds it (as the load's warnings name it).
INode* NodeAbove(ReferenceMaker* obj) {
    auto* start = dynamic_cast<ReferenceTarget*>(obj);
    std::vector<ReferenceTarget*> level{start}, seen{start};
    for (int depth = 0; start && depth < 8 && !level.empty(); ++depth) {
        std::vector<ReferenceTarget*> next;
        for (ReferenceTarget* t : level) {
            for (int i = 0; i < t->NumDependents(); ++i) {
                ReferenceMaker* d = t->GetDependent(i);
                if (auto* node = dynamic_cast<INode*>(d)) return node;
                auto* up = dynamic_cast<ReferenceTarget*>(d);
                if (up && std::find(seen.begin(), seen.end(), up) == seen.end()) {
                    seen.push_back(up);
                    next.push_back(up);
                }
            }
        }
        level = std::move(next);
    }
    return nullptr;
}

// Each object of the open scene with its index in the saved stream, as a
// scene save numbers them (the root, then every node depth first).
std::map<ReferenceMaker*, int> StreamIndices() {
    std::vector<ReferenceMaker*> nodes{GetCOREInterface()->GetRootNode()};
    for (INode* n : GetCOREInterface()->AllNodes()) nodes.push_back(n);
    ObjectStreamSave numbering;
    EXPECT_EQ(numbering.SaveObjects(std::span<ReferenceMaker* const>(nodes.data(), nodes.size())), IO_OK);
    std::map<ReferenceMaker*, int> out;
    for (ReferenceMaker* m : SceneObjects())
        if (const int i = numbering.GetRefID(m); i >= 0) out[m] = i;
    return out;
}

// The block an object holds in its slot for `d`.
IParamBlock2* HeldBlock(ReferenceMaker* m, const ParamBlockDesc2* d) {
    return d->ref_no < m->NumRefs() ? dynamic_cast<IParamBlock2*>(m->GetReference(d->ref_no)) : nullptr;
}

// The blocks of the open scene held in the block slots of more than one
// object, or whose owner is not the object holding them there, in words.
// `instances`, when given, is a block that exactly those two objects share
// as instances, owned by the first.
std::string SharedBlocks(IParamBlock2* instanced = nullptr,
                         std::pair<ReferenceMaker*, ReferenceMaker*> instances = {}) {
    std::map<IParamBlock2*, std::vector<ReferenceMaker*>> holders;
    for (ReferenceMaker* m : SceneObjects())
        for (ParamBlockDesc2* d : SlotBlocks(ClassOf(m)))
            if (IParamBlock2* b = HeldBlock(m, d)) holders[b].push_back(m);
    std::string out;
    for (auto& [block, makers] : holders) {
        if (block == instanced) {
            const std::set<ReferenceMaker*> expected{instances.first, instances.second};
            if (std::set<ReferenceMaker*>(makers.begin(), makers.end()) != expected || makers.size() != 2)
                out += "the instances' block is not held by those two alone\n";
            if (block->GetOwner() != instances.first)
                out += "the instances' block is owned by " +
                       (block->GetOwner() ? ObjectNameForUser(block->GetOwner()) : std::string("nothing")) + "\n";
            continue;
        }
        if (makers.size() > 1) {
            out += "one block in the slots of";
            for (ReferenceMaker* m : makers) out += " " + ObjectNameForUser(m);
            out += "\n";
        } else if (block->GetOwner() != makers[0]) {
            out += ObjectNameForUser(makers[0]) + " holds a block owned by " +
                   (block->GetOwner() ? ObjectNameForUser(block->GetOwner()) : std::string("nothing")) + "\n";
        }
    }
    return out;
}

// A number of `block` that is no table, and its value.
bool IsPlainNumber(IParamBlock2* block, ParamID id) {
    const ParamDef& def = block->GetParamDef(id);
    return !IsTabParamType(def.type) && IsNumericParamType(def.type);
}

double NumberOf(IParamBlock2* block, ParamID id) {
    return IsFloatParamType(block->GetParamDef(id).type) ? double(block->GetFloat(id)) : double(block->GetInt(id));
}

// Gives a number of `block` a value it did not hold (the first that the
// block takes), as an edit in its rollout would; answers the parameter, or
// -1 when no number of the block takes another value.
ParamID ChangeANumber(IParamBlock2* block, ParamID only = -1) {
    for (int i = 0; i < block->NumParams(); ++i) {
        const ParamID id = block->IndextoID(i);
        if ((only >= 0 && id != only) || !IsPlainNumber(block, id)) continue;
        const double before = NumberOf(block, id);
        for (const double step : {1.0, -1.0, 0.5, -0.5}) {
            if (IsFloatParamType(block->GetParamDef(id).type))
                block->SetValue(id, 0, float(before + step));
            else if (step == std::int64_t(step))
                block->SetValue(id, 0, int(before + step));
            if (NumberOf(block, id) != before) return id;
        }
    }
    return -1;
}

// The value the descriptor gives a number.
double DefaultOf(IParamBlock2* block, ParamID id) {
    const ParamDef& def = block->GetParamDef(id);
    return IsFloatParamType(def.type) ? double(def.def.f) : double(def.def.i);
}

// The single object of the open scene in the node named `node` whose own
// slot for `own` takes that block: of `own`'s class, or of a variant that
// takes its blocks (a Data Operator saved with its icon shown is loaded as
// a Data Icon).
ReferenceMaker* HolderIn(const std::string& node, ParamBlockDesc2* own) {
    ReferenceMaker* found = nullptr;
    for (ReferenceMaker* m : SceneObjects()) {
        INode* above = NodeAbove(m);
        ClassDesc2* cd = ClassOf(m);
        ParamBlockDesc2* d = cd ? cd->GetParamBlockDescByID(own->ID) : nullptr;
        if (!above || above->GetName() != node || !d || d->ref_no != own->ref_no) continue;
        if (d != own && !cd->TakesBlockFor(d, own)) continue;
        if (found) return nullptr;
        found = m;
    }
    return found;
}

// Whether Paste Instanced gives a copy of `obj` its block `d`: the block of
// reference 0 of an item of the graph that is not a data output.
bool PasteInstancedShares(ReferenceMaker* obj, const ParamBlockDesc2* d) {
    return d->ref_no == 0 && obj->GetInterface(PDVIEWITEM_INTERFACE) && !obj->GetInterface(CVNDATAOUTPUT_INTERFACE);
}

// One row: the block `own` of class `cls`, held by two objects with names
// of their own in different nodes, `first` ahead of `second` in the stream;
// the damage points `second`'s slot (at byte `slotAt`) at `first`'s block
// (object `firstBlock`). `number` is a number of the first's block that the
// saved file holds at `value`, not the default.
struct Row {
    Class_ID cls;
    std::string className;
    ParamBlockDesc2* own = nullptr;
    std::string first, second;              // as the built scene names them
    std::string firstNode, secondNode;      // the names of their nodes
    bool instances = false;                 // the block is one Paste Instanced shares
    ReferenceMaker* firstObject = nullptr;  // in the scene the test builds
    ReferenceMaker* secondObject = nullptr;
    std::size_t slotAt = 0;
    int firstBlock = -1;
    ParamID number = -1;
    double value = 0.0;
};

// Adds to the open scene, for each class of its nodes' objects that holds a
// block, one node with an object of that class made anew, so that every
// such class is held by two nodes.
void AddTwinNodes() {
    std::set<std::pair<ULONG, ULONG>> twinned;
    for (INode* node : GetCOREInterface()->AllNodes()) {
        Object* object = node->GetObjectRef();
        ClassDesc2* cd = object ? ClassOf(object) : nullptr;
        if (!cd || SlotBlocks(cd).empty()) continue;
        if (!twinned.insert({cd->ClassID().PartA(), cd->ClassID().PartB()}).second) continue;
        auto* twin = static_cast<Object*>(static_cast<Animatable*>(cd->Create(FALSE)));
        if (!twin) continue;
        GetCOREInterface()->CreateObjectNode(twin, (std::string(node->GetName()) + " Twin").c_str());
    }
}

// "zavahost ARGS --plugins DIR" without a display, in its own configuration
// folder, with the host log on standard error: its exit status (128 + n for
// signal n) and standard error.
std::pair<int, std::string> Zavahost(const fs::path& folder, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"timeout", "120", badinput::kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--plugins", kPlugins});
    fs::create_directories(folder / "config");
    const ProgramRun::Result r =
        ProgramRun::Run(argv, (folder / "zavahost").string(),
                        {"DISPLAY", "ZAVA_LOG_STDERR=1", "XDG_CONFIG_HOME=" + (folder / "config").string()});
    return {r.signal != 0 ? 128 + r.signal : r.exitCode, r.err};
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

TEST(BlockOwnership, ABlockInTheSlotsOfTwoObjectsOfOneClassStaysWithTheFirstOrIsSharedByInstances) {
    Folder folder("twice");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    std::set<std::pair<std::uint64_t, int>> covered;  // (class, block id) with a row
    std::set<std::string> classesCovered, classesHolding;
    int rows = 0, instanceRows = 0;
    for (const DemoSceneEntry& scene : DemoScenes()) {
        SCOPED_TRACE(scene.name);
        GetCOREInterface()->ResetScene();
        ASSERT_NE(scene.build(4, 5, error), nullptr) << error;
        // Every sub-operator class in two Data Operators of the launch demo,
        // and every class of a node's object in two nodes.
        if (std::string(scene.name) == "launch") {
            AddEverySubOperatorClass("Launch");
            AddEverySubOperatorClass("Gravity");
        }
        AddTwinNodes();

        // The first pair of each class and block not yet covered: two
        // objects whose names are theirs alone, in two nodes.
        const std::map<ReferenceMaker*, int> index = StreamIndices();
        std::map<std::pair<std::uint64_t, int>, std::vector<ReferenceMaker*>> holders;
        std::map<std::string, int> nameCount;
        for (auto& [m, i] : index) nameCount[ObjectNameForUser(m)]++;
        std::vector<std::pair<ReferenceMaker*, int>> inOrder(index.begin(), index.end());
        std::sort(inOrder.begin(), inOrder.end(), [](auto& a, auto& b) { return a.second < b.second; });
        for (auto& [m, i] : inOrder) {
            ClassDesc2* cd = ClassOf(m);
            for (ParamBlockDesc2* d : SlotBlocks(cd)) {
                IParamBlock2* b = HeldBlock(m, d);
                if (!b || b->GetDesc() != d || !index.count(b)) continue;
                classesHolding.insert(cd->ClassName() ? cd->ClassName() : "");
                if (nameCount[ObjectNameForUser(m)] != 1 || !NodeAbove(m)) continue;
                holders[{(std::uint64_t(cd->ClassID().PartA()) << 32) | cd->ClassID().PartB(), d->ID}].push_back(m);
            }
        }
        std::vector<Row> sceneRows;
        for (auto& [key, makers] : holders) {
            if (covered.count(key)) continue;
            for (std::size_t k = 1; k < makers.size(); ++k) {
                if (NodeAbove(makers[0]) == NodeAbove(makers[k])) continue;
                ClassDesc2* cd = ClassOf(makers[0]);
                Row row;
                row.cls = cd->ClassID();
                row.className = cd->ClassName() ? cd->ClassName() : "";
                row.own = cd->GetParamBlockDescByID(BlockID(key.second));
                row.firstObject = makers[0];
                row.secondObject = makers[k];
                row.first = ObjectNameForUser(makers[0]);
                row.second = ObjectNameForUser(makers[k]);
                row.firstNode = NodeAbove(makers[0])->GetName();
                row.secondNode = NodeAbove(makers[k])->GetName();
                row.instances = PasteInstancedShares(makers[0], row.own);
                covered.insert(key);
                sceneRows.push_back(row);
                break;
            }
        }
        // The first's block is saved with a number off its default, so that
        // the load shows whose block is whose.
        for (Row& row : sceneRows) {
            IParamBlock2* block = HeldBlock(row.firstObject, row.own);
            for (int i = 0; row.number < 0 && i < block->NumParams(); ++i) {
                const ParamID id = block->IndextoID(i);
                if (!IsPlainNumber(block, id)) continue;
                if (NumberOf(block, id) == DefaultOf(block, id) && ChangeANumber(block, id) < 0) continue;
                if (NumberOf(block, id) != DefaultOf(block, id)) row.number = id, row.value = NumberOf(block, id);
            }
        }

        const std::map<ReferenceMaker*, int> saving = StreamIndices();
        const fs::path saved = folder.path / (std::string(scene.name) + ".zvs");
        ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
        const Stream stream = Saved(saved);
        // The second's slot that names its own block, in the saved stream.
        for (Row& row : sceneRows) {
            const std::size_t second = std::size_t(saving.at(row.secondObject));
            const std::uint32_t ownBlock = std::uint32_t(saving.at(HeldBlock(row.secondObject, row.own)));
            row.firstBlock = saving.at(HeldBlock(row.firstObject, row.own));
            ASSERT_LT(second, stream.objects.size());
            ASSERT_TRUE(stream.objects[second].classID == row.cls) << row.second;
            ASSERT_TRUE(stream.objects[std::size_t(row.firstBlock)].blockClass == row.cls) << row.first;
            for (std::size_t at : stream.objects[second].slots)
                if (LoadLE32(&stream.bytes[at]) == ownBlock) row.slotAt = at;
            ASSERT_NE(row.slotAt, 0u) << row.second;
        }

        // As saved, the scene loads without a word.
        {
            GetCOREInterface()->ResetScene();
            SceneLoadReport report;
            const unsigned long long logged = GetHostLog().Logged();
            ASSERT_EQ(LoadSceneFile(saved.string(), &report), IO_OK);
            EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
            EXPECT_EQ(WarningsSince(logged), "");
            EXPECT_EQ(SharedBlocks(), "");
        }

        // Each row on its own: a row that cannot go on leaves the others to run.
        auto check = [&](const Row& row) {
            SCOPED_TRACE(row.className + " block " + std::to_string(row.own->ID) + ": " + row.second +
                         " names the block of " + row.first);
            ++rows;
            instanceRows += row.instances ? 1 : 0;
            classesCovered.insert(row.className);
            std::vector<std::uint8_t> bytes = stream.bytes;
            StoreLE32(&bytes[row.slotAt], std::uint32_t(row.firstBlock));
            const fs::path damaged = folder.path / "damaged.zvs";
            ASSERT_TRUE(WriteRawSceneFile(damaged, bytes));

            GetCOREInterface()->ResetScene();
            const int assertionsBefore = AssertionCount();
            SceneLoadReport report;
            const unsigned long long logged = GetHostLog().Logged();
            ASSERT_EQ(LoadSceneFile(damaged.string(), &report), IO_OK);
            EXPECT_EQ(AssertionCount(), assertionsBefore);
            const std::string warnings = WarningsSince(logged);

            ReferenceMaker* first = HolderIn(row.firstNode, row.own);
            ReferenceMaker* second = HolderIn(row.secondNode, row.own);
            ASSERT_NE(first, nullptr) << row.first;
            ASSERT_NE(second, nullptr) << row.second;

            IParamBlock2* firstBlock = HeldBlock(first, row.own);
            IParamBlock2* secondBlock = HeldBlock(second, row.own);
            ASSERT_NE(firstBlock, nullptr);
            ASSERT_NE(secondBlock, nullptr);
            EXPECT_EQ(Joined(ForeignBlocks()), "");
            const std::string lost = ObjectNameForUser(second) + ": its \"" + row.own->int_name + "\" block";
            if (row.instances) {
                // What Paste Instanced writes: both keep the one block, owned
                // by the first, without a word.
                EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
                EXPECT_EQ(warnings, "");
                EXPECT_EQ(firstBlock, secondBlock);
                EXPECT_EQ(SharedBlocks(firstBlock, {first, second}), "");
                if (row.number >= 0) {
                    EXPECT_EQ(NumberOf(secondBlock, row.number), row.value);
                }
                // An edit through either is what the other holds.
                for (auto [edited, other] : {std::pair{first, second}, std::pair{second, first}}) {
                    const ParamID changed = ChangeANumber(HeldBlock(edited, row.own));
                    if (changed < 0) continue;
                    EXPECT_EQ(NumberOf(HeldBlock(other, row.own), changed), NumberOf(HeldBlock(edited, row.own), changed))
                        << "parameter " << changed;
                }
            } else {
                // One warning, naming the second and its defaults.
                EXPECT_EQ(report.problems.size(), 1u) << Joined(report.problems);
                EXPECT_EQ(LinesWith(warnings, ": ").size(), 1u) << warnings;
                EXPECT_NE(Joined(report.problems).find(lost), std::string::npos) << Joined(report.problems);
                EXPECT_NE(Joined(report.problems).find("defaults"), std::string::npos) << Joined(report.problems);
                EXPECT_EQ(Joined(report.problems).find(ObjectNameForUser(first) + ":"), std::string::npos)
                    << Joined(report.problems);

                // Each holds a block of its own, owned by it: the first the
                // file's, the second one with its defaults.
                EXPECT_EQ(SharedBlocks(), "");
                EXPECT_NE(firstBlock, secondBlock);
                if (row.number >= 0) {
                    EXPECT_EQ(NumberOf(firstBlock, row.number), row.value);
                    EXPECT_EQ(NumberOf(secondBlock, row.number), DefaultOf(secondBlock, row.number));
                }

                // An edit of either leaves the other as it was.
                for (auto [edited, other] :
                     {std::pair{firstBlock, secondBlock}, std::pair{secondBlock, firstBlock}}) {
                    std::map<ParamID, double> before;
                    for (int i = 0; i < other->NumParams(); ++i)
                        if (IsPlainNumber(other, other->IndextoID(i)))
                            before[other->IndextoID(i)] = NumberOf(other, other->IndextoID(i));
                    const ParamID changed = ChangeANumber(edited);
                    if (changed < 0) continue;
                    for (auto& [id, value] : before) EXPECT_EQ(NumberOf(other, id), value) << "parameter " << id;
                }
            }

            // The first's node deleted, the scene saved and opened again
            // loads without a word, the second holding a block of its own
            // with the values it had.
            std::map<ParamID, double> secondValues;
            for (int i = 0; i < secondBlock->NumParams(); ++i)
                if (IsPlainNumber(secondBlock, secondBlock->IndextoID(i)))
                    secondValues[secondBlock->IndextoID(i)] = NumberOf(secondBlock, secondBlock->IndextoID(i));
            GetCOREInterface()->DeleteNode(NodeAbove(first));
            if (!row.instances) {
                EXPECT_EQ(SharedBlocks(), "");
            }
            const fs::path again = folder.path / "again.zvs";
            ASSERT_EQ(SaveSceneFile(again.string()), IO_OK);
            GetCOREInterface()->ResetScene();
            SceneLoadReport reopened;
            const unsigned long long reloaded = GetHostLog().Logged();
            ASSERT_EQ(LoadSceneFile(again.string(), &reopened), IO_OK);
            EXPECT_TRUE(reopened.problems.empty()) << Joined(reopened.problems);
            EXPECT_EQ(WarningsSince(reloaded), "");
            EXPECT_EQ(SharedBlocks(), "");
            ReferenceMaker* kept = HolderIn(row.secondNode, row.own);
            ASSERT_NE(kept, nullptr) << row.second;
            EXPECT_EQ(HolderIn(row.firstNode, row.own), nullptr) << row.first;
            for (auto& [id, value] : secondValues)
                EXPECT_EQ(NumberOf(HeldBlock(kept, row.own), id), value) << "parameter " << id;

            // The program says the same (once, or for instances nothing), in
            // a run and in the editor.
            GetCOREInterface()->ResetScene();
            for (const char* command : {"run", "edit"}) {
                SCOPED_TRACE(command);
                const std::vector<std::string> args =
                    std::string(command) == "run"
                        ? std::vector<std::string>{"run", damaged.string(), "--frames", "1"}
                        : std::vector<std::string>{"edit", damaged.string(), "--screenshot",
                                                   (folder.path / "edit.png").string()};
                const auto [status, err] = Zavahost(folder.path / command, args);
                EXPECT_EQ(status, 0) << err;
                const std::vector<std::string> told = LinesWith(err, std::string("zavahost ") + command + ": warning: ");
                EXPECT_EQ(told.size(), row.instances ? 0u : 1u) << err;
                for (const std::string& line : told) {
                    EXPECT_NE(line.find(lost), std::string::npos) << line;
                    EXPECT_NE(line.find("defaults"), std::string::npos) << line;
                }
                for (const char* report : {"Sanitizer", "runtime error", "Assertion failed"})
                    EXPECT_EQ(err.find(report), std::string::npos) << err;
            }
        };
        for (const Row& row : sceneRows) check(row);
    }
    GetCOREInterface()->ResetScene();
    // Every class that holds a block in the demo scenes has a row.
    std::string missing;
    for (const std::string& name : classesHolding)
        if (!classesCovered.count(name)) missing += "\"" + name + "\" ";
    EXPECT_EQ(missing, "");
    EXPECT_GE(rows, 20);
    // Both kinds of row: instances of the sub-operator classes, and the
    // blocks no instances share.
    EXPECT_GE(instanceRows, 15);
    EXPECT_GE(rows - instanceRows, 5);
}

// What the program writes: an item of every sub-operator class pasted as
// an instance of itself, the scene saved and opened again. Each pair whose
// block Paste Instanced shares (reference 0 of an item that is no data
// output) still shares it, owned by the first, and an edit of one is the
// other's; the others hold blocks of their own; and the load says nothing.
TEST(BlockOwnership, EveryPairPasteInstancedMadeReloadsAsItWasSaved) {
    Folder folder("pasted");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    ASSERT_NE(FindDemoScene("launch")->build(4, 5, error), nullptr) << error;
    AddEverySubOperatorClass("Launch");
    INode* node = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(node, nullptr);
    auto* op = dynamic_cast<RADudeda::PFDataOperator*>(node->GetObjectRef());
    ASSERT_NE(op, nullptr);

    struct Pair {
        int entry, pasted;
        std::string className;
        bool shares;
    };
    std::vector<Pair> pairs;
    const int entries = op->NumSubOperators();
    for (int i = 0; i < entries; ++i) {
        ReferenceTarget* entry = op->GetSubOperator(i);
        if (!entry->GetInterface(PDVIEWITEM_INTERFACE) || entry->NumRefs() == 0) continue;
        ClassDesc2* cd = ClassOf(entry);
        ASSERT_NE(cd, nullptr);
        ParamBlockDesc2* main = nullptr;
        for (ParamBlockDesc2* d : SlotBlocks(cd))
            if (d->ref_no == 0) main = d;
        if (!main || !HeldBlock(entry, main)) continue;
        ASSERT_TRUE(op->Copy(entry, false)) << cd->ClassName();
        ASSERT_TRUE(op->Paste(true, 40 * i, 600)) << cd->ClassName();
        ReferenceTarget* pasted = op->GetSubOperator(op->NumSubOperators() - 1);
        ASSERT_NE(pasted, entry);
        const Pair pair{i, op->NumSubOperators() - 1, cd->ClassName() ? cd->ClassName() : "",
                        PasteInstancedShares(entry, main)};
        // The rule the load follows is the one the paste applied.
        EXPECT_EQ(HeldBlock(pasted, main) == HeldBlock(entry, main), pair.shares) << pair.className;
        pairs.push_back(pair);
    }
    std::size_t sharing = 0;
    for (const Pair& pair : pairs) sharing += pair.shares ? 1 : 0;
    EXPECT_GE(sharing, 20u);
    EXPECT_GE(pairs.size() - sharing, 1u) << "a data output among the pasted";

    const fs::path saved = folder.path / "pasted.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    GetCOREInterface()->ResetScene();
    SceneLoadReport report;
    const unsigned long long logged = GetHostLog().Logged();
    ASSERT_EQ(LoadSceneFile(saved.string(), &report), IO_OK);
    EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
    EXPECT_EQ(WarningsSince(logged), "");
    EXPECT_EQ(Joined(ForeignBlocks()), "");

    node = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(node, nullptr);
    auto* loaded = static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE));
    ASSERT_NE(loaded, nullptr);
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.className);
        ASSERT_LT(pair.pasted, loaded->NumSubOperators());
        ReferenceTarget* entry = loaded->GetSubOperator(pair.entry);
        ReferenceTarget* pasted = loaded->GetSubOperator(pair.pasted);
        auto* entryBlock = dynamic_cast<IParamBlock2*>(entry->GetReference(0));
        auto* pastedBlock = dynamic_cast<IParamBlock2*>(pasted->GetReference(0));
        ASSERT_NE(entryBlock, nullptr);
        ASSERT_NE(pastedBlock, nullptr);
        EXPECT_EQ(entryBlock == pastedBlock, pair.shares);
        EXPECT_EQ(entryBlock->GetOwner(), entry);
        if (!pair.shares) {
            EXPECT_EQ(pastedBlock->GetOwner(), pasted);
            continue;
        }
        const ParamID changed = ChangeANumber(pastedBlock);
        if (changed >= 0) {
            EXPECT_EQ(NumberOf(entryBlock, changed), NumberOf(pastedBlock, changed));
        }
    }
    GetCOREInterface()->ResetScene();
}

}  // namespace block_ownership
