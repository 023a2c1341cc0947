// PFDataGlobalUtility: the module's global utility, which lives from the
// host's start to its end. It registers the action context of the Data View's
// keyboard actions (its descriptor hands the host the action table) and,
// around every render, switches each particle system of the scene into
// render state before and back out of it after (render notifications 20 and
// 21). The action context is 0x40a27298, named "Corvane"; the table the
// descriptor hands over belongs to the host from then on.
#pragma once

#include "host/object/ClassDesc.h"
#include "host/object/GlobalUtility.h"

class INode;

namespace RADudeda {

constexpr Class_ID kGlobalUtilityClassID(0x2bed2465, 0x1eb34300);

class PFDataGlobalUtility : public GUP {
public:
    // Registers the action context and the render callbacks; stays loaded.
    DWORD Start() override;
    // Unregisters the render callbacks.
    void Stop() override;

    // Sets the render state of every particle system in the scene.
    static void SetSceneRenderState(bool rendering);
};

class PFDataGlobalUtilityDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL loading = FALSE) override;
    const TCHAR* ClassName() override;
    SClass_ID SuperClassID() override { return GUP_CLASS_ID; }
    Class_ID ClassID() override { return kGlobalUtilityClassID; }
    const TCHAR* Category() override;
    HINSTANCE HInstance() override;
    // One table: a new CVNActionTable for index 0, which the host owns.
    int NumActionTables() override { return 1; }
    ActionTable* GetActionTable(int i) override;
};

ClassDesc* GetPFDataGlobalUtilityDesc();

}  // namespace RADudeda
