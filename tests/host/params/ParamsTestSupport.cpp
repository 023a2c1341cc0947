// Test objects and the small object-graph file of the parameter tests.
#include "ParamsTestSupport.h"

#include "TestBlocks.h"

#include <algorithm>

// Lets a parameter test own real blocks, watch what they report, and pass an object graph through
// a save and a load. The owner gets its blocks from the class descriptor, logs the messages
// reaching it and can answer with scripted reactions. Loading returns the first root and remembers
// what was made, so destruction can take it down.
TestOwner::TestOwner(ClassDesc2* cd, bool makeBlocks) : desc(cd) {
    if (makeBlocks && cd) cd->MakeAutoParamBlocks(this);
}

TestOwner::~TestOwner() {
    HoldSuspendGuard guard;
    DeleteAllRefsFromMe();
}

RefResult TestOwner::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID, RefMessage message) {
    auto* pb = dynamic_cast<IParamBlock2*>(hTarget);
    // Logged before the reactions below, so a message answered with REF_STOP still counts, and
    // whatever onChange sets off lands later in the list.
    heard.push_back({message, hTarget, partID, pb ? pb->LastNotifyParamID() : ParamID(-1)});
    if (writeThroughOn && message == writeThroughOn) *reinterpret_cast<int*>(partID) = writeValue;
    if (onChange && pb && message == REFMSG_CHANGE) onChange(pb);
    if (std::find(stopOn.begin(), stopOn.end(), message) != stopOn.end()) return REF_STOP;
    return REF_SUCCEED;
}

ReferenceTarget* TestOwner::Clone(RemapDir& remap) {
    auto* c = new TestOwner(desc, false);
    c->classID = classID;
    // The copy was constructed without blocks, so both slots are filled through the remap instead
    // of with fresh default blocks.
    for (int i = 0; i < 2; ++i) c->ReplaceReference(i, remap.CloneRef(blocks[i]));
    BaseClone(this, c, remap);
    return c;
}

int TestOwner::Count(RefMessage m) const {
    return static_cast<int>(
        std::count_if(heard.begin(), heard.end(), [m](const HeardMessage& h) { return h.message == m; }));
}

std::vector<std::uint8_t> SaveGraph(ReferenceTarget* root) {
    ObjectStreamSave save;
    save.SaveObjects(root);
    return save.TakeBytes();
}

ReferenceTarget* LoadedGraph::Load(const std::vector<std::uint8_t>& bytes, IOResult* ioResult) {
    HoldSuspendGuard guard;
    stream = std::make_unique<ObjectStreamLoad>(bytes);
    IOResult r = stream->Load();
    for (int i = 0; i < stream->NumObjects(); ++i) {
        auto* t = dynamic_cast<ReferenceTarget*>(stream->Object(i));
        // The life token is taken while the object exists, so the destructor can ask it before
        // touching a pointer that may dangle.
        if (t) made.push_back({t, t->GetLifeToken()});
    }
    if (ioResult) *ioResult = (r == IO_OK && stream->ObjectLoadErrors() == 0) ? IO_OK : IO_ERROR;
    return stream->Roots().empty() ? nullptr : dynamic_cast<ReferenceTarget*>(stream->Roots()[0]);
}

LoadedGraph::~LoadedGraph() {
    HoldSuspendGuard guard;
    // Objects nothing refers to go first; what they referenced follows by itself.
    for (bool progress = true; progress;) {
        // Deleting one object can leave another without dependents, so passes repeat until one
        // deletes nothing. Objects still referenced or kept alive elsewhere stay.
        progress = false;
        for (auto& [obj, life] : made) {
            if (life.Alive() && obj->NumDependents() == 0 && obj->KeepAliveCount() == 0) {
                obj->DeleteMe();
                progress = true;
            }
        }
    }
}
