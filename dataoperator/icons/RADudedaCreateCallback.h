// RADudedaCreateCallback: how a Data Icon or Test Icon is created in a
// viewport. The first click places the new operator's node (on the snapped
// point of the construction plane) and gives the icon the start size 0.01;
// dragging sets "Icon_Parameter_1" to the distance from the first point, so
// the icon's main size (the diameter of the round shapes, the x extent of the
// Box and the Rectangle) follows the drag. The size is set at time 0. The
// script recorder is fed the new icon's selection, size and transform,
// written when the creation finishes and dropped when it is aborted; a
// release within 3 pixels of the click, or a drag shorter than 0.1 world
// units, aborts. Helper objects and particle systems are unhidden by
// category at the first click, so the new icon is seen.
//
// The module has one instance; the operator hands it out bound to itself,
// its "Control" block and the size parameter (GetCreateMouseCallBack).
#pragma once

#include "host/math/Math.h"
#include "host/params/ParamTypes.h"
#include "host/scene/CreateMouse.h"

class IParamBlock2;
class ReferenceTarget;

namespace RADudeda {

class RADudedaCreateCallback : public CreateMouseCallBack {
public:
    int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;

    // Binds the callback to the operator being created; the points of the
    // last creation are reset.
    void SetTarget(ReferenceTarget* target, IParamBlock2* block, ParamID sizeID);
    ReferenceTarget* Target() const { return m_target; }
    IParamBlock2* Block() const { return m_block; }
    ParamID SizeID() const { return m_sizeID; }
    // The world and screen points of the first click and of the latest drag.
    const Point3& FirstPoint() const { return m_p0; }
    const Point3& DragPoint() const { return m_p1; }
    const IPoint2& FirstScreenPoint() const { return m_s0; }
    const IPoint2& DragScreenPoint() const { return m_s1; }

private:
    ReferenceTarget* m_target = nullptr;
    IParamBlock2* m_block = nullptr;
    ParamID m_sizeID = 4;
    Point3 m_p0, m_p1;
    IPoint2 m_s0, m_s1;
};

// The module's one creation callback of the icon variants.
RADudedaCreateCallback& GetIconCreateCallback();

}  // namespace RADudeda
