// Scene objects: what a node refers to and evaluates. An Object answers its
// state at a time (Eval -> ObjectState: the evaluated object and how long it
// stays valid), says whether it can become a triangle-mesh object and makes
// one (ConvertToType; an answer other than the object itself is new and the
// caller deletes it). Triangle objects carry a Mesh; derived objects hold a
// base object and a modifier stack whose top is modifier 0; helpers are
// objects that render nothing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "host/base/Base.h"
#include "host/math/Math.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/Mesh.h"

class INode;
class ViewExp;
class Object;
class CreateMouseCallBack;

constexpr SClass_ID OSM_CLASS_ID = 0x0810;  // object-space modifier
constexpr SClass_ID WSM_CLASS_ID = 0x0820;  // world-space modifier
constexpr ULONG TRIOBJ_CLASS_ID = 9;
constexpr Class_ID triObjectClassID(TRIOBJ_CLASS_ID, 0);
constexpr Class_ID DERIVOB_CLASS_ID_PAIR(0x7a617602, 0x00000001);
constexpr Class_ID DUMMY_CLASS_ID_PAIR(0x7a617602, 0x00000002);
constexpr Class_ID SIMPLE_GEOM_CLASS_ID_PAIR(0x7a617602, 0x00000003);
// The older integer interface id some callers ask an object for.
constexpr ULONG I_OBJECT_1050 = 0x1050;

// An evaluated object and the interval during which it stays as it is.
class ObjectState {
public:
    ObjectState() = default;
    explicit ObjectState(Object* o) : obj(o) {}
    ObjectState(Object* o, Interval valid) : obj(o), validity(valid) {}
    Object* obj = nullptr;
    Interval validity = FOREVER;
    Interval Validity(TimeValue t) const;
};

// What every object shown in a viewport answers.
class BaseObject : public ReferenceTarget {
public:
    virtual int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags);
    virtual int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt);
    virtual void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box);
    virtual void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box);
    virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
    virtual const char* GetObjectName() { return ""; }
    // The sub-object selection level the object is edited at (0: the object).
    virtual int GetSubselState() { return 0; }
};

class Object : public BaseObject {
public:
    // The object's state at t. The base answers the object itself, valid
    // for ObjectValidity(t).
    virtual ObjectState Eval(TimeValue t);
    virtual Interval ObjectValidity(TimeValue t) {
        (void)t;
        return FOREVER;
    }
    // 1 when ConvertToType(t, obtype) gives an object of that class.
    virtual int CanConvertToType(Class_ID obtype) { return obtype == ClassID() ? 1 : 0; }
    // An object of class obtype at t: this object when it already is one,
    // otherwise a new object that the caller deletes (DeleteMe / DeleteThis),
    // or null. Counted in the scene call counters.
    Object* ConvertToType(TimeValue t, Class_ID obtype);
    virtual BOOL IsSubClassOf(Class_ID classID) { return classID == ClassID() ? TRUE : FALSE; }
    // The object at the bottom of a modifier stack; the object itself here.
    virtual Object* FindBaseObject() { return this; }
    virtual BOOL IsWorldSpaceObject() { return FALSE; }
    virtual BOOL IsParticleSystem() { return FALSE; }
    // Integer interface ids; 0x1050 is answered by objects that set it.
    void* GetInterface(ULONG id) override;
    using Animatable::GetInterface;

protected:
    // The conversion itself; the base converts only to its own class.
    virtual Object* DoConvertToType(TimeValue t, Class_ID obtype);
};

class GeomObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
};

class HelperObject : public Object {
public:
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
};

// A triangle-mesh object, class (9, 0). Its mesh is valid for geomValidity
// (FOREVER unless set), which tests use to model meshes that change in time.
class TriObject : public GeomObject {
public:
    TriObject();
    Mesh mesh;
    Mesh& GetMesh() { return mesh; }
    void SetValidity(Interval valid) { m_validity = valid; }

    Class_ID ClassID() override { return triObjectClassID; }
    void GetClassName(TSTR& s) override { s = "Editable Mesh"; }
    const char* GetObjectName() override { return "Mesh"; }
    Interval ObjectValidity(TimeValue t) override;
    int CanConvertToType(Class_ID obtype) override { return obtype == triObjectClassID ? 1 : 0; }
    BOOL IsSubClassOf(Class_ID classID) override { return classID == triObjectClassID ? TRUE : FALSE; }
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;

    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Interval m_validity = FOREVER;
};

TriObject* CreateNewTriObject();

// A geometric object given by a mesh-making function of time. It converts
// to a NEW triangle object (the caller deletes it), so it models every
// procedural object; convertible = false models one that cannot convert.
class SimpleGeomObject : public GeomObject {
public:
    using MeshMaker = std::function<void(TimeValue t, Mesh& mesh, Interval& valid)>;
    SimpleGeomObject(MeshMaker maker, bool convertible = true);
    Class_ID ClassID() override { return SIMPLE_GEOM_CLASS_ID_PAIR; }
    void GetClassName(TSTR& s) override { s = "Procedural Geometry"; }
    const char* GetObjectName() override { return "Procedural"; }
    Interval ObjectValidity(TimeValue t) override;
    int CanConvertToType(Class_ID obtype) override;
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    // Marks the object as answering the integer interface 0x1050.
    void SetAnswers1050(bool answers) { m_answers1050 = answers; }
    void* GetInterface(ULONG id) override;
    using Object::GetInterface;
    ReferenceTarget* Clone(RemapDir& remap) override;

protected:
    Object* DoConvertToType(TimeValue t, Class_ID obtype) override;

private:
    MeshMaker m_maker;
    bool m_convertible;
    bool m_answers1050 = false;
};

// A helper that renders nothing: group heads and "dummy" nodes refer to one.
// Viewports show its box's edges, or a small axis cross when the box is empty.
class DummyObject : public HelperObject {
public:
    Class_ID ClassID() override { return DUMMY_CLASS_ID_PAIR; }
    void GetClassName(TSTR& s) override { s = "Dummy"; }
    const char* GetObjectName() override { return "Dummy"; }
    Box3 box;
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
};

// --- modifiers -----------------------------------------------------------------

class ModContext {
public:
    Matrix3 tm;
    Box3 box;
    void* localData = nullptr;
};

// An object-space modifier. ModifyObject changes the object of os in place;
// the derived object hands it a triangle object of its own.
class Modifier : public BaseObject {
public:
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    // How long what the modifier does at t stays the same.
    virtual Interval LocalValidity(TimeValue t) {
        (void)t;
        return FOREVER;
    }
    virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) = 0;
    // Off modifiers are skipped by the stack.
    BOOL IsEnabled() const { return m_enabled; }
    void EnableMod() { m_enabled = true; }
    void DisableMod() { m_enabled = false; }

private:
    bool m_enabled = true;
};

// A base object with a stack of modifiers. Reference 0 is the base object,
// reference i + 1 modifier i; modifier 0 is the top of the stack and is
// applied last. Eval applies the stack bottom to top on a triangle copy of the
// base object's state and keeps the result until its validity ends.
class IDerivedObject : public Object {
public:
    IDerivedObject();
    ~IDerivedObject() override;

    SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
    Class_ID ClassID() override { return DERIVOB_CLASS_ID_PAIR; }
    void GetClassName(TSTR& s) override { s = "Derived Object"; }

    int NumModifiers() const { return static_cast<int>(m_mods.size()); }
    Modifier* GetModifier(int i) const;
    ModContext* GetModContext(int i) const;
    // Inserts mod before stack position `before` (0: on top).
    void AddModifier(Modifier* mod, ModContext* mc = nullptr, int before = 0);
    void DeleteModifier(int index = 0);
    Object* GetObjRef() const { return m_base; }
    void ReferenceObject(Object* obj);

    ObjectState Eval(TimeValue t) override;
    Interval ObjectValidity(TimeValue t) override;
    int CanConvertToType(Class_ID obtype) override;
    BOOL IsSubClassOf(Class_ID classID) override;
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    Object* FindBaseObject() override { return m_base ? m_base->FindBaseObject() : nullptr; }

    int NumRefs() override { return 1 + NumModifiers(); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

protected:
    Object* DoConvertToType(TimeValue t, Class_ID obtype) override;

private:
    void FreeCache();
    Object* m_base = nullptr;
    std::vector<Modifier*> m_mods;
    std::vector<std::unique_ptr<ModContext>> m_contexts;
    TriObject* m_cache = nullptr;  // owned evaluation result
    Interval m_cacheValid;
};

IDerivedObject* CreateDerivedObject(Object* base = nullptr);

// The colour a node's wireframe draws in: the selection colour when it is
// selected, the frozen colour when frozen, its wire colour otherwise.
Point3 NodeWireColor(INode* node);
