// Class descriptors of the scene's own classes (nodes, the node transform
// controller with its rotation and scale keys, triangle, derived and dummy
// objects, the standard and multi/sub-object materials, the 3-D gradient and
// checker texture maps, the wave modifier), filed in the host's class directory as host
// classes so that scene files can create them again by class id.
#include "host/scene/SceneClasses.h"

#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/scene/INode.h"
#include "host/scene/Materials.h"
#include "host/scene/Object.h"
#include "host/scene/WaveModifier.h"

namespace {

template <class T>
class SceneClassDesc : public ClassDesc {
public:
    SceneClassDesc(const char* name, SClass_ID sid, Class_ID cid) : m_name(name), m_sid(sid), m_cid(cid) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL loading) override {
        (void)loading;
        return new T();
    }
    const TCHAR* ClassName() override { return m_name; }
    SClass_ID SuperClassID() override { return m_sid; }
    Class_ID ClassID() override { return m_cid; }
    const TCHAR* Category() override { return "Scene"; }
    const TCHAR* InternalName() override { return m_name; }

private:
    const char* m_name;
    SClass_ID m_sid;
    Class_ID m_cid;
};

}  // namespace

void RegisterSceneClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    static SceneClassDesc<INode> nodeDesc("Node", BASENODE_CLASS_ID, NODE_CLASS_ID);
    static SceneClassDesc<NodeTransformControl> tmDesc("PRSTransform", CTRL_MATRIX3_CLASS_ID, NODE_TRANSFORM_CLASS_ID);
    static SceneClassDesc<KeyframeRotationControl> rotationDesc("RotationKeys", CTRL_ROTATION_CLASS_ID,
                                                                ROTATION_KEYS_CLASS_ID);
    static SceneClassDesc<KeyframeScaleControl> scaleDesc("ScaleKeys", CTRL_SCALE_CLASS_ID, SCALE_KEYS_CLASS_ID);
    static SceneClassDesc<TriObject> triDesc("EditableMesh", GEOMOBJECT_CLASS_ID, triObjectClassID);
    static SceneClassDesc<IDerivedObject> derivedDesc("DerivedObject", GEN_DERIVOB_CLASS_ID, DERIVOB_CLASS_ID_PAIR);
    static SceneClassDesc<DummyObject> dummyDesc("Dummy", HELPER_CLASS_ID, DUMMY_CLASS_ID_PAIR);
    static SceneClassDesc<StdMat> stdDesc("Standard", MATERIAL_CLASS_ID, STANDARD_MATERIAL_CLASS_ID);
    static SceneClassDesc<MultiMtl> multiDesc("MultiSubObject", MATERIAL_CLASS_ID, MULTI_MATERIAL_CLASS_ID);
    static SceneClassDesc<Gradient3DTexmap> gradientDesc("Gradient3D", TEXMAP_CLASS_ID, GRADIENT3D_TEXMAP_CLASS_ID);
    static SceneClassDesc<CheckerTexmap> checkerDesc("Checker", TEXMAP_CLASS_ID, CHECKER_TEXMAP_CLASS_ID);
    static SceneClassDesc<WaveModifier> waveDesc("Wave", OSM_CLASS_ID, kWaveModifierClassID);
    ClassDirectory& dir = GetClassDirectory();
    for (ClassDesc* cd : std::initializer_list<ClassDesc*>{&nodeDesc, &tmDesc, &rotationDesc, &scaleDesc, &triDesc,
                                                           &derivedDesc, &dummyDesc, &stdDesc, &multiDesc, &waveDesc,
                                                           &gradientDesc, &checkerDesc})
        if (!dir.FindClass(cd->SuperClassID(), cd->ClassID())) dir.AddClass(cd, -1, true);
    // The node transform's sub-controllers are the default float controllers;
    // file them too unless the object layer already did.
    static SceneClassDesc<KeyframeFloatControl> floatDesc("KeyframeFloat", CTRL_FLOAT_CLASS_ID,
                                                          kKeyframeFloatControlClassID);
    if (!dir.FindClass(CTRL_FLOAT_CLASS_ID, kKeyframeFloatControlClassID)) dir.AddClass(&floatDesc, -1, true);
}
