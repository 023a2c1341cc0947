// The "display-data" demo scene: the launch scene with a Display Data in
// Event 1 (before its Data Test), showing beside every particle its ID and
// the birth height the launch graph stores in its Output New ("Birth
// Height"), with the prefix "h" and two decimals, in yellow. At most two
// particles are born per frame, so that the texts of a picture stay
// readable. The operator comes from the data-operator module by class id and
// is set through its block by parameter id, as a loaded scene would hold it:
// the picked Output New, its data type (Real) and its data handle.
#include <algorithm>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"

using namespace demo;

namespace {

constexpr Class_ID kDisplayDataID(0x73626c0e, 0x1eb34200);
// Ids of Display Data's "Parameters" block.
constexpr ParamID kShowNumbering = 1, kAddPrefix = 2, kPrefixText = 3, kDataChannel = 4, kDataType = 5,
                  kDataHandle = 6, kPrecision = 18;
constexpr ParamID kColor = 0;
constexpr int kRealType = 3;
constexpr int kMaxPerFrame = 2;

PLUGIN_INTERFACE_CALLS INode* MakeDisplayData(ReferenceTarget* birthHeight, std::string& error) {
    auto* exposure = birthHeight ? static_cast<ICVNDataExposure*>(birthHeight->GetInterface(CVNDATAEXPOSURE_INTERFACE))
                                 : nullptr;
    auto* object = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(kOperatorSuper, kDisplayDataID)));
    IParamBlock2* block = object ? object->GetParamBlock(0) : nullptr;
    if (!exposure || !block) {
        if (object) object->DeleteMe();
        error = "the operator class \"Display Data\" is not loaded";
        return nullptr;
    }
    {
        HoldSuspendGuard guard;
        block->SetValue(kDataChannel, 0, birthHeight);
        block->SetValue(kDataType, 0, kRealType);
        block->SetValue(kDataHandle, 0, exposure->GetDataHandle());
        block->SetValue(kShowNumbering, 0, 1);
        block->SetValue(kAddPrefix, 0, 1);
        block->SetValue(kPrefixText, 0, "h");
        block->SetValue(kPrecision, 0, 2);
        block->SetValue(kColor, 0, Color(250 / 255.0f, 221 / 255.0f, 97 / 255.0f));
    }
    return GetCOREInterface()->CreateObjectNode(object, "Display Data");
}

}  // namespace

INode* BuildDisplayDataScene(int frames, int perFrame, std::string& error) {
    return BuildLaunchSceneWith(frames, std::min(perFrame, kMaxPerFrame), error, MakeDisplayData);
}
