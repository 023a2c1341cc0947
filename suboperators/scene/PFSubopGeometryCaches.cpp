// Per-object transform, mesh and mesh-tree caches keyed by ticks (see the
// header for their shared shape and the lifetime of what they hand out).
#include "suboperators/scene/PFSubopGeometryCaches.h"

#include <utility>

#include "host/object/Hold.h"
#include "host/scene/INode.h"
#include "host/scene/Mesh.h"
#include "host/scene/Object.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

// Evaluates a node's transform, its mesh and a search tree over that mesh at requested ticks, and
// keeps the results so that a repeated request need not evaluate the scene again. The tree cache
// draws its meshes from the mesh cache; for a static object it first has that mesh moved to world
// space with the transform at tick 0. Outside the static and followed-modifier cases, a lookup
// tries the tick's slot when the tick is in range, then the list of entries, and evaluates only
// when both miss. Meshes and trees are handed out as plain pointers that the caches still own.
TickWindow CacheWindowAt(TimeValue t) {
    TickWindow w;
    // A window around a non-negative tick never reaches below zero: t = 10 gives 0 to 30, while t
    // = -5 gives -25 to 15.
    w.start = t >= 0 ? std::max(0, t - 20) : t - 20;
    w.end = t + 20;
    return w;
}

// ---- transforms ----

std::unique_ptr<TMCache::Entry> TMCache::MakeEntry(INode* node, TimeValue t) {
    auto entry = std::make_unique<Entry>();
    entry->time = t;
    // Starts as wide as possible because the node call below narrows it to the span over which the
    // transform holds. That span lets one entry answer many ticks.
    entry->validity = FOREVER;
    if (node) {
        entry->payload.tm = node->GetObjTMAfterWSM(t, &entry->validity);
    } else {
        // Without a node nothing vouches for other ticks, so the entry counts for t alone.
        entry->validity.SetInstant(t);
    }
    entry->payload.inverse = Inverse(entry->payload.tm);
    return entry;
}

std::unique_ptr<TMCache> TMCache::Static(INode* node) {
    std::unique_ptr<TMCache> cache(new TMCache(node, true));
    cache->PushFront(MakeEntry(node, 0));
    return cache;
}

std::unique_ptr<TMCache> TMCache::AtTime(INode* node, TimeValue t) {
    std::unique_ptr<TMCache> cache(new TMCache(node, false));
    const TickWindow w = CacheWindowAt(t);
    cache->SetRange(w.start, w.end);
    // This entry goes into the list, not into a slot. The first lookup inside the window finds it
    // by its validity and copies it into the slot of the tick asked for.
    cache->PushFront(MakeEntry(node, t));
    return cache;
}

std::unique_ptr<TMCache> TMCache::OverRange(INode* node, TimeValue a, TimeValue b) {
    return std::unique_ptr<TMCache>(new TMCache(node, a, b));
}

// Finds or makes the entry for t. Matching goes by validity interval, so a transform that holds
// from 0 to 100 and was evaluated at tick 5 also answers tick 6 without asking the node.
const TMCache::Entry* TMCache::Lookup(TimeValue t) {
    if (IsStatic() && Head()) return Head();
    if (!InSlotRange(t)) {
        if (const Entry* found = FindByInterval(t)) return found;
        return PushFront(MakeEntry(Node(), t));
    }
    const int i = t - RangeStart();
    if (const Entry* filled = Slot(i)) return filled;
    if (const Entry* found = FindByInterval(t)) {
        // Slots and list each own their entries, so the slot gets a copy; the next request for
        // this tick then skips the list search.
        SetSlot(i, std::make_unique<Entry>(*found));
        return found;
    }
    Entry* made = SetSlot(i, MakeEntry(Node(), t));
    // The list needs its own copy, or neighbouring ticks covered by the same validity would find
    // their slots empty and evaluate the node again.
    PushFront(std::make_unique<Entry>(*made));
    return made;
}

void TMCache::GetTM(TimeValue t, Matrix3& tm) { tm = Lookup(t)->payload.tm; }
void TMCache::GetInverseTM(TimeValue t, Matrix3& inverse) { inverse = Lookup(t)->payload.inverse; }

// ---- meshes ----

bool IsFollowedModifier(const Class_ID& id) {
    return id == Class_ID(0x21d07ae1, 0x48d30bec) || id == Class_ID(0x270f1fe3, 0x03b14999);
}

MeshCache::MeshCache(INode* node, bool isStatic, bool renderNormals)
    : TimeCache(node, isStatic), renderNormals_(renderNormals) {}
MeshCache::MeshCache(INode* node, TimeValue a, TimeValue b, bool renderNormals)
    : TimeCache(node, a, b), renderNormals_(renderNormals) {}
MeshCache::~MeshCache() = default;

// Looks only at the modifier at index 0 of the node's derived object; a followed modifier further
// down has no effect. The factories call this before any fetch, because it decides whether a mesh
// is taken up front.
void MeshCache::DetectModifierMode() {
    Object* object = Node() ? Node()->GetObjectRef() : nullptr;
    if (!object || object->SuperClassID() != GEN_DERIVOB_CLASS_ID) return;
    auto* derived = dynamic_cast<IDerivedObject*>(object);
    if (!derived || derived->NumModifiers() < 1) return;
    Modifier* top = derived->GetModifier(0);
    if (!top || !IsFollowedModifier(top->ClassID())) return;
    modifier_ = top;
    // The mesh now changes with the modifier's validity. If the cache still counted as static,
    // BSTreeCache::GetTree would answer every tick with one tree.
    SetStatic(false);
}

std::unique_ptr<MeshCache> MeshCache::Static(INode* node, bool renderNormals) {
    std::unique_ptr<MeshCache> cache(new MeshCache(node, true, renderNormals));
    cache->DetectModifierMode();
    if (!cache->IsModifierMode()) {
        auto entry = std::make_unique<Entry>();
        entry->payload = cache->FetchMesh(0);
        cache->PushFront(std::move(entry));
    }
    return cache;
}

std::unique_ptr<MeshCache> MeshCache::AtTime(INode* node, TimeValue t, bool renderNormals) {
    std::unique_ptr<MeshCache> cache(new MeshCache(node, false, renderNormals));
    cache->DetectModifierMode();
    if (!cache->IsModifierMode()) {
        auto entry = std::make_unique<Entry>();
        entry->time = t;
        entry->payload = cache->FetchMesh(t);
        cache->PushFront(std::move(entry));
    }
    return cache;
}

std::unique_ptr<MeshCache> MeshCache::OverRange(INode* node, TimeValue a, TimeValue b, bool renderNormals) {
    std::unique_ptr<MeshCache> cache(new MeshCache(node, a, b, renderNormals));
    cache->DetectModifierMode();
    return cache;
}

// Sets mesh to the cached mesh for t, which is null when the node gives no triangle object, and
// returns whether its vertices are in world space.
bool MeshCache::GetMesh(TimeValue t, Mesh*& mesh) {
    if (modifier_) {
        if (!current_.mesh || !current_.validity.InInterval(t)) {
            // The mesh answered last stays: a caller alternating between
            // two times finds both here. The one before it is freed when a
            // third interval is asked for.
            std::swap(current_, previous_);
            // After the swap the older mesh is current and is overwritten only if it does not fit
            // either. With A current and B previous, asking for C replaces B and keeps A; asking
            // for B again fetches nothing. A null mesh counts as a miss, so it is fetched again.
            if (!current_.mesh || !current_.validity.InInterval(t)) {
                current_.validity = modifier_->LocalValidity(t);
                current_.mesh = FetchMesh(t);
            }
        }
        mesh = current_.mesh.get();
        return world_;
    }
    if (IsStatic() && Head()) {
        mesh = Head()->payload.get();
        return world_;
    }
    if (InSlotRange(t)) {
        const int i = t - RangeStart();
        if (const Entry* filled = Slot(i)) {
            mesh = filled->payload.get();
        } else if (const Entry* found = FindByTime(t)) {
            // Unlike a transform entry, this one is not copied into the slot, since the entry is
            // the sole owner of its mesh. Later requests for the tick find it in the list again.
            mesh = found->payload.get();
        } else {
            auto entry = std::make_unique<Entry>();
            entry->time = t;
            entry->payload = FetchMesh(t);
            mesh = SetSlot(i, std::move(entry))->payload.get();
        }
        return world_;
    }
    if (const Entry* found = FindByTime(t)) {
        mesh = found->payload.get();
        return world_;
    }
    auto entry = std::make_unique<Entry>();
    entry->time = t;
    entry->payload = FetchMesh(t);
    mesh = PushFront(std::move(entry))->payload.get();
    return world_;
}

// Moves the static mesh in place, at most once: the world_ flag stops a second call from applying
// the transform twice. Caches that are not static are left in object space.
void MeshCache::TransformToWorld(const Matrix3& tm) {
    if (!IsStatic() || world_ || !Head()) return;
    if (Mesh* mesh = Head()->payload.get()) {
        for (Point3& p : mesh->verts) p = p * tm;
        // Data derived from the old positions has to be dropped and rebuilt after the vertices
        // move, the box and any render normals included.
        mesh->InvalidateGeomCache();
        mesh->buildBoundingBox();
        if (renderNormals_) mesh->buildRenderNormals();
    }
    world_ = true;
}

std::unique_ptr<Mesh> MeshCache::FetchMesh(TimeValue t) {
    const bool suspend = theHold.Holding();
    // Evaluating the node must not add records to an undo operation in progress. Recording resumes
    // below only if it was suspended here.
    if (suspend) theHold.Suspend();
    bool mustDelete = false;
    TriObject* tri = GetTriObjectFromNode(Node(), t, mustDelete);
    std::unique_ptr<Mesh> mesh;
    if (tri) {
        // The copy is taken before DeleteMe, as the triangle object may be a temporary that the
        // caller has to delete.
        mesh = std::make_unique<Mesh>(tri->GetMesh());
        // Runs before the box and normals are built, so both describe the remaining faces. Face
        // indices into the cached mesh can therefore differ from those of the node's own mesh.
        mesh->RemoveDegenerateFaces();
        mesh->buildBoundingBox();
        if (renderNormals_) mesh->buildRenderNormals();
        if (mustDelete) tri->DeleteMe();
    }
    if (suspend) theHold.Resume();
    return mesh;
}

// Frees the followed meshes along with the entries, so mesh pointers obtained earlier from GetMesh
// must not be used afterwards.
void MeshCache::Clear() {
    current_ = FollowedMesh();
    previous_ = FollowedMesh();
    ClearEntries();
}

// ---- mesh trees ----

BSTreeCache::BSTreeCache(MeshCache* meshes, TMCache* transforms, bool isStatic, BSTreeCacheOptions options)
    : TimeCache(nullptr, isStatic), meshes_(meshes), transforms_(transforms), options_(options) {}
// The base class gets no node because trees are built from meshes_, never from the scene directly.
BSTreeCache::BSTreeCache(MeshCache* meshes, TMCache* transforms, TimeValue a, TimeValue b,
                         BSTreeCacheOptions options)
    : TimeCache(nullptr, a, b), meshes_(meshes), transforms_(transforms), options_(options) {}

// Returns an entry even when there is no mesh. Its null tree is cached like any other, so the
// absence is remembered for that tick.
std::unique_ptr<BSTreeCache::Entry> BSTreeCache::Build(TimeValue t) {
    auto entry = std::make_unique<Entry>();
    entry->time = t;
    Mesh* mesh = nullptr;
    if (meshes_) entry->payload.world = meshes_->GetMesh(t, mesh);
    // An object without a mesh at t has no tree then; that is a state of the
    // scene, not a broken invariant, so the build is not asked.
    if (mesh) {
        const bool dialog = options_.allowDialog && *options_.allowDialog;
        BSTreeBuildReport report;
        entry->payload.tree = BuildBSTree(mesh, options_.safeMode, dialog, &report);
        // The flag is reached through a pointer, so after one build with overflows, later builds
        // using the same flag run without the dialog.
        if (report.overflows > 0 && options_.allowDialog) *options_.allowDialog = false;
        ++builds_;
    }
    return entry;
}

std::unique_ptr<BSTreeCache> BSTreeCache::Static(MeshCache* meshes, TMCache* transforms, BSTreeCacheOptions options) {
    std::unique_ptr<BSTreeCache> cache(new BSTreeCache(meshes, transforms, true, options));
    HOST_ASSERT(meshes && meshes->IsStatic());
    if (meshes && !meshes->IsWorld() && transforms) {
        Matrix3 tm;
        transforms->GetTM(0, tm);
        // Has to come before Build, which reads the vertex positions. The IsWorld test lets
        // several tree caches use one mesh cache without moving it again.
        meshes->TransformToWorld(tm);
    }
    cache->PushFront(cache->Build(0));
    return cache;
}

std::unique_ptr<BSTreeCache> BSTreeCache::AtTime(MeshCache* meshes, TMCache* transforms, TimeValue t,
                                                 BSTreeCacheOptions options) {
    std::unique_ptr<BSTreeCache> cache(new BSTreeCache(meshes, transforms, false, options));
    cache->PushFront(cache->Build(t));
    return cache;
}

std::unique_ptr<BSTreeCache> BSTreeCache::OverRange(MeshCache* meshes, TMCache* transforms, TimeValue a, TimeValue b,
                                                    BSTreeCacheOptions options) {
    return std::unique_ptr<BSTreeCache>(new BSTreeCache(meshes, transforms, a, b, options));
}

// Sets tree to the tree for t, or null when the object has no mesh then, and returns true when the
// tree is in world space, so the caller knows whether to transform its query point.
bool BSTreeCache::GetTree(TimeValue t, const BSTree*& tree) {
    // A static mesh is the same at every tick: its one tree answers them all.
    if (meshes_ && meshes_->IsStatic()) {
        if (!Head()) PushFront(Build(t));
        tree = Head()->payload.tree.get();
        return Head()->payload.world;
    }
    if (InSlotRange(t)) {
        const int i = t - RangeStart();
        const Entry* filled = Slot(i);
        if (!filled) filled = SetSlot(i, Build(t));
        tree = filled->payload.tree.get();
        // TransformToWorld leaves a mesh cache that is not static untouched, so these trees are in
        // object space.
        return false;
    }
    const Entry* found = FindByTime(t);
    // A tick outside the slots is built once and kept in the list, where the entry made by AtTime
    // is also found.
    if (!found) found = PushFront(Build(t));
    tree = found->payload.tree.get();
    return false;
}

}  // namespace SubOperators
