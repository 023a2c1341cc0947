// Objects, triangle objects, procedural geometry, helpers and derived objects
// with their modifier stacks. A derived object evaluates on a triangle copy of
// its base object's state that it owns, so modifiers never change the base.
#include "host/scene/Object.h"

#include <cstring>

#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshIO.h"

// Supplies default behaviour for scene objects and evaluates modifier stacks. Conversion requests
// enter at ConvertToType, which counts them and hands over to the type's DoConvertToType; the
// result may be an existing object or a new TriObject. With modifiers present,
// IDerivedObject::Eval copies its base's triangles into a work object, runs the enabled modifiers
// over it and keeps the outcome in m_cache until a reference changes, a change message arrives or
// another time is needed. Reference 0 of a derived object is the base and reference i + 1 is
// modifier i, whose context has the same index in m_contexts.
Interval ObjectState::Validity(TimeValue t) const {
    (void)t;
    return validity;
}

// --- BaseObject ------------------------------------------------------------------

int BaseObject::Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) {
    (void)t, (void)inode, (void)vpt, (void)flags;
    return 0;
}

int BaseObject::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    (void)t, (void)inode, (void)type, (void)crossing, (void)flags, (void)p, (void)vpt;
    return 0;
}

void BaseObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)t, (void)inode, (void)vpt;
    box.Init();
}

void BaseObject::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)t, (void)inode, (void)vpt;
    box.Init();
}

// --- Object ----------------------------------------------------------------------

ObjectState Object::Eval(TimeValue t) { return ObjectState(this, ObjectValidity(t)); }

// A derived object without modifiers forwards to its base through this method again, so one
// request can be counted more than once.
Object* Object::ConvertToType(TimeValue t, Class_ID obtype) {
    ++GetSceneCallCounters().convertToType;
    return DoConvertToType(t, obtype);
}

Object* Object::DoConvertToType(TimeValue t, Class_ID obtype) {
    (void)t;
    // Answers the object itself and not a copy, so a caller compares pointers before deleting a
    // converted object, as IDerivedObject::Eval does.
    return obtype == ClassID() ? this : nullptr;
}

void* Object::GetInterface(ULONG id) { return Animatable::GetInterface(id); }

// --- TriObject ---------------------------------------------------------------------

TriObject::TriObject() = default;

TriObject* CreateNewTriObject() { return new TriObject(); }

Interval TriObject::ObjectValidity(TimeValue t) {
    (void)t;
    return m_validity;
}

ReferenceTarget* TriObject::Clone(RemapDir& remap) {
    TriObject* copy = new TriObject();
    copy->mesh = mesh;
    copy->m_validity = m_validity;
    BaseClone(this, copy, remap);
    return copy;
}

namespace {
constexpr USHORT kTriMeshChunk = 0x2000;
constexpr USHORT kDummyBoxChunk = 0x2100;
constexpr USHORT kDerivedCountChunk = 0x2200;
}  // namespace

IOResult TriObject::Save(ISave* isave) {
    // The outer chunk gives LoadMesh an end: it reads chunks until the enclosing one has no more.
    isave->BeginChunk(kTriMeshChunk);
    IOResult res = SaveMesh(isave, mesh);
    isave->EndChunk();
    return res;
}

IOResult TriObject::Load(ILoad* iload) {
    IOResult res;
    // Remembers a mesh failure, because res is overwritten by the next OpenChunk.
    IOResult result = IO_OK;
    while ((res = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kTriMeshChunk) {
            IOResult r = LoadMesh(iload, mesh);
            if (r != IO_OK) result = r;
        }
        iload->CloseChunk();
    }
    if (res == IO_ERROR) return IO_ERROR;
    return result;
}

// --- SimpleGeomObject ------------------------------------------------------------------

SimpleGeomObject::SimpleGeomObject(MeshMaker maker, bool convertible)
    : m_maker(std::move(maker)), m_convertible(convertible) {}

Interval SimpleGeomObject::ObjectValidity(TimeValue t) {
    // Builds the whole mesh and throws it away just to learn the interval, so each call costs as
    // much as a conversion. Without a maker the answer is FOREVER.
    Mesh scratch;
    Interval valid = FOREVER;
    if (m_maker) m_maker(t, scratch, valid);
    return valid;
}

int SimpleGeomObject::CanConvertToType(Class_ID obtype) {
    return (m_convertible && obtype == triObjectClassID) || obtype == ClassID() ? 1 : 0;
}

Object* SimpleGeomObject::DoConvertToType(TimeValue t, Class_ID obtype) {
    if (obtype == ClassID()) return this;
    if (!m_convertible || obtype != triObjectClassID) return nullptr;
    // A new object on each call, with nothing cached here; it belongs to the caller.
    TriObject* tri = CreateNewTriObject();
    Interval valid = FOREVER;
    if (m_maker) m_maker(t, tri->mesh, valid);
    tri->SetValidity(valid);
    return tri;
}

void* SimpleGeomObject::GetInterface(ULONG id) {
    if (id == I_OBJECT_1050 && m_answers1050) return this;
    return Object::GetInterface(id);
}

ReferenceTarget* SimpleGeomObject::Clone(RemapDir& remap) {
    SimpleGeomObject* copy = new SimpleGeomObject(m_maker, m_convertible);
    copy->m_answers1050 = m_answers1050;
    BaseClone(this, copy, remap);
    return copy;
}

// --- DummyObject -------------------------------------------------------------------------

ReferenceTarget* DummyObject::Clone(RemapDir& remap) {
    DummyObject* copy = new DummyObject();
    copy->box = box;
    BaseClone(this, copy, remap);
    return copy;
}

IOResult DummyObject::Save(ISave* isave) {
    isave->BeginChunk(kDummyBoxChunk);
    float values[6] = {box.pmin.x, box.pmin.y, box.pmin.z, box.pmax.x, box.pmax.y, box.pmax.z};
    IOResult res = isave->Write(values, sizeof values, nullptr);
    isave->EndChunk();
    return res;
}

IOResult DummyObject::Load(ILoad* iload) {
    IOResult res;
    while ((res = iload->OpenChunk()) == IO_OK) {
        // A box chunk of some other size than 24 bytes is passed over, leaving the box as it was,
        // and Load can still answer IO_OK. Reading into values first has the same effect for a
        // short read.
        if (iload->CurChunkID() == kDummyBoxChunk && iload->CurChunkLength() == 6 * sizeof(float)) {
            float values[6];
            ULONG nread = 0;
            if (iload->Read(values, sizeof values, &nread) == IO_OK && nread == sizeof values) {
                box.pmin = Point3(values[0], values[1], values[2]);
                box.pmax = Point3(values[3], values[4], values[5]);
            }
        }
        iload->CloseChunk();
    }
    return res == IO_ERROR ? IO_ERROR : IO_OK;
}

// --- IDerivedObject ---------------------------------------------------------------------

IDerivedObject::IDerivedObject() = default;

IDerivedObject::~IDerivedObject() {
    FreeCache();
    // Done here and not left to a base destructor, because virtual calls reach this class's
    // SetReference only while this body runs.
    DeleteAllRefsFromMe();
}

IDerivedObject* CreateDerivedObject(Object* base) {
    IDerivedObject* obj = new IDerivedObject();
    if (base) obj->ReferenceObject(base);
    return obj;
}

// Frees the object that earlier Eval results may point at, so such an ObjectState is good only
// until the next change or an evaluation at a time outside the cached interval.
void IDerivedObject::FreeCache() {
    if (m_cache) {
        m_cache->DeleteThis();
        m_cache = nullptr;
    }
    m_cacheValid = NEVER;
}

Modifier* IDerivedObject::GetModifier(int i) const {
    return i >= 0 && i < NumModifiers() ? m_mods[static_cast<size_t>(i)] : nullptr;
}

ModContext* IDerivedObject::GetModContext(int i) const {
    return i >= 0 && i < NumModifiers() ? m_contexts[static_cast<size_t>(i)].get() : nullptr;
}

void IDerivedObject::ReferenceObject(Object* obj) { ReplaceReference(0, obj); }

// Inserting M at 1 into [A, B] drops B from slot 2, opens a gap, and sets slot 2 to M and slot 3
// to B. The position is clamped, so a large value of before appends. An inserted modifier's mc is
// owned by the stack from then on; null gives a default context.
void IDerivedObject::AddModifier(Modifier* mod, ModContext* mc, int before) {
    if (!mod) return;
    before = std::clamp(before, 0, NumModifiers());
    // Slots above `before` move up by one: drop their references, insert, and
    // make them again so the reference record matches the new numbering.
    std::vector<Modifier*> moved(m_mods.begin() + before, m_mods.end());
    // Held so that a modifier is not lost while no slot refers to it; the hold ends only after its
    // new reference is made.
    for (Modifier* m : moved) m->KeepAlive();
    for (int i = NumModifiers() - 1; i >= before; --i) ReplaceReference(i + 1, nullptr, FALSE);
    m_mods.insert(m_mods.begin() + before, nullptr);
    m_contexts.insert(m_contexts.begin() + before, std::unique_ptr<ModContext>(mc ? mc : new ModContext()));
    ReplaceReference(before + 1, mod);
    for (size_t k = 0; k < moved.size(); ++k) {
        ReplaceReference(before + 2 + static_cast<int>(k), moved[k]);
        moved[k]->ReleaseKeepAlive();
    }
    FreeCache();
}

// Deleting index 1 from [A, B, C] empties slots 3 and 2, closes the gap and puts C into slot 2. An
// index out of range changes nothing.
void IDerivedObject::DeleteModifier(int index) {
    if (index < 0 || index >= NumModifiers()) return;
    std::vector<Modifier*> moved(m_mods.begin() + index + 1, m_mods.end());
    for (Modifier* m : moved) m->KeepAlive();
    for (int i = NumModifiers() - 1; i > index; --i) ReplaceReference(i + 1, nullptr, FALSE);
    ReplaceReference(index + 1, nullptr);
    m_mods.erase(m_mods.begin() + index);
    m_contexts.erase(m_contexts.begin() + index);
    for (size_t k = 0; k < moved.size(); ++k) {
        ReplaceReference(index + 1 + static_cast<int>(k), moved[k]);
        moved[k]->ReleaseKeepAlive();
    }
    FreeCache();
}

RefTargetHandle IDerivedObject::GetReference(int i) {
    if (i == 0) return m_base;
    return GetModifier(i - 1);
}

void IDerivedObject::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        // A target of the wrong class becomes null here; Eval copes with a null base and skips
        // null modifiers.
        m_base = dynamic_cast<Object*>(target);
    } else if (i - 1 < NumModifiers() && i >= 1) {
        m_mods[static_cast<size_t>(i - 1)] = dynamic_cast<Modifier*>(target);
    } else if (i >= 1) {
        // A loader sets slots in order: grow the stack as they come.
        m_mods.resize(static_cast<size_t>(i), nullptr);
        while (m_contexts.size() < m_mods.size()) m_contexts.push_back(std::make_unique<ModContext>());
        // Setting slot 3 on an empty stack first makes three entries, the lower two null until
        // their references come.
        m_mods[static_cast<size_t>(i - 1)] = dynamic_cast<Modifier*>(target);
    }
    FreeCache();
}

RefResult IDerivedObject::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                           RefMessage message) {
    (void)changeInt, (void)hTarget, (void)partID;
    if (message == REFMSG_CHANGE) FreeCache();
    return REF_SUCCEED;
}

ObjectState IDerivedObject::Eval(TimeValue t) {
    if (!m_base) return ObjectState(nullptr, NEVER);
    // With no modifiers the base's own state passes through uncopied, and nothing is cached.
    if (m_mods.empty()) return m_base->Eval(t);
    if (m_cache && m_cacheValid.InInterval(t)) return ObjectState(m_cache, m_cacheValid);
    FreeCache();
    ObjectState base = m_base->Eval(t);
    Interval valid = base.validity;
    TriObject* work = CreateNewTriObject();
    if (base.obj) {
        // If the base cannot become triangles, work stays an empty mesh and the modifiers still
        // run. ConvertToType may answer the base object itself, so only a different, temporary
        // object is deleted.
        Object* tri =
            base.obj->CanConvertToType(triObjectClassID) ? base.obj->ConvertToType(t, triObjectClassID) : nullptr;
        if (auto* asTri = dynamic_cast<TriObject*>(tri)) work->mesh = asTri->mesh;
        if (tri && tri != base.obj) tri->DeleteThis();
    }
    ObjectState os(work, valid);
    // Runs from the last index down to 0, so modifier 0 is applied last, on top of the others.
    for (int i = NumModifiers() - 1; i >= 0; --i) {
        Modifier* mod = m_mods[static_cast<size_t>(i)];
        if (!mod || !mod->IsEnabled()) continue;
        // Intersects the intervals: a base valid over 0 to 100 and a modifier valid over 50 to 200
        // leave 50 to 100.
        os.validity &= mod->LocalValidity(t);
        mod->ModifyObject(t, *m_contexts[static_cast<size_t>(i)], &os, nullptr);
    }
    // A modifier may have swapped the object; the derived object owns the result.
    if (os.obj != work) work->DeleteThis();
    m_cache = dynamic_cast<TriObject*>(os.obj);
    // A result that is no TriObject cannot be kept in m_cache, so it is deleted and the caller
    // gets a null object.
    if (!m_cache && os.obj) {
        os.obj->DeleteThis();
        os.obj = nullptr;
    }
    m_cacheValid = os.validity;
    // An empty interval would never contain a time; keeping the result for the instant t lets a
    // repeated call at t use the cache.
    if (m_cacheValid.Empty()) m_cacheValid.SetInstant(t);
    return ObjectState(m_cache, os.validity);
}

// Reaches an interval without running the stack, passing over disabled modifiers just as Eval
// does. With no base it starts from NEVER.
Interval IDerivedObject::ObjectValidity(TimeValue t) {
    Interval valid = m_base ? m_base->ObjectValidity(t) : NEVER;
    for (Modifier* mod : m_mods)
        if (mod && mod->IsEnabled()) valid &= mod->LocalValidity(t);
    return valid;
}

int IDerivedObject::CanConvertToType(Class_ID obtype) {
    // With a base and modifiers the answer is 1 whatever the base can do, since Eval then works on
    // a TriObject of its own.
    if (obtype == triObjectClassID) return m_base && (m_mods.empty() ? m_base->CanConvertToType(obtype) : 1);
    return obtype == ClassID() ? 1 : 0;
}

BOOL IDerivedObject::IsSubClassOf(Class_ID classID) { return classID == ClassID() ? TRUE : FALSE; }

Object* IDerivedObject::DoConvertToType(TimeValue t, Class_ID obtype) {
    if (obtype == ClassID()) return this;
    if (obtype != triObjectClassID || !m_base) return nullptr;
    if (m_mods.empty()) return m_base->ConvertToType(t, obtype);
    ObjectState os = Eval(t);
    // The caller gets a copy it may delete, because the object in os belongs to the cache.
    TriObject* copy = CreateNewTriObject();
    if (auto* tri = dynamic_cast<TriObject*>(os.obj)) copy->mesh = tri->mesh;
    copy->SetValidity(os.validity);
    return copy;
}

ReferenceTarget* IDerivedObject::Clone(RemapDir& remap) {
    IDerivedObject* copy = new IDerivedObject();
    copy->ReplaceReference(0, remap.CloneRef(m_base));
    for (int i = 0; i < NumModifiers(); ++i) {
        // The empty entry comes first so that slot i + 1 exists when ReplaceReference sets it. The
        // context is copied, while the cache is not and is rebuilt when Eval needs it.
        copy->m_mods.push_back(nullptr);
        copy->m_contexts.push_back(std::make_unique<ModContext>(*m_contexts[static_cast<size_t>(i)]));
        copy->ReplaceReference(i + 1, remap.CloneRef(m_mods[static_cast<size_t>(i)]));
    }
    BaseClone(this, copy, remap);
    return copy;
}

IOResult IDerivedObject::Save(ISave* isave) {
    // The stack size lets the loader size the stack before references arrive.
    isave->BeginChunk(kDerivedCountChunk);
    DWORD count = static_cast<DWORD>(NumModifiers());
    IOResult res = isave->Write(&count, sizeof count, nullptr);
    isave->EndChunk();
    return res;
}

IOResult IDerivedObject::Load(ILoad* iload) {
    IOResult res;
    while ((res = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kDerivedCountChunk) {
            DWORD count = 0;
            ULONG nread = 0;
            // A stack of more than a few thousand modifiers is not a real scene.
            if (iload->Read(&count, sizeof count, &nread) == IO_OK && nread == sizeof count && count <= 4096) {
                // Makes the slots that SetReference will fill, so it has to run before the
                // references are set: assign overwrites the pointers without releasing a
                // reference. A count above 4096 is ignored, and the stack then grows in
                // SetReference.
                m_mods.assign(count, nullptr);
                m_contexts.clear();
                for (DWORD i = 0; i < count; ++i) m_contexts.push_back(std::make_unique<ModContext>());
            }
        }
        iload->CloseChunk();
    }
    return res == IO_ERROR ? IO_ERROR : IO_OK;
}
