// The one drawing of a viewport picture. A named view (top, front, left,
// perspective) and the window's pixel size frame the visible part of the
// scene; the picture is a background, a ground grid in the z = 0 plane, every
// visible node through its object's Display in scene order, and a corner
// label with the frame number and the view's name. Commands and tests draw
// through here, and later viewport features extend this drawing.
//
// A picture at t shows the scene at t: before framing or drawing, every
// particle system is brought to t (its node evaluated), so the particles,
// and what reads them (Display Data texts, icons), belong to the picture's
// time whatever the systems last computed. A system already at t answers at
// once; a later t steps on from where the system stands; an earlier one
// starts again (or from a recorded state, where a cache holds one).
//
// Framing: the union of the world boxes of the nodes that are not hidden
// (by their own flag or their category) fills the window with a 5 % margin;
// an empty scene frames a 100-unit box at the origin. Top looks down the z
// axis from above, front along +y from the -y side, left along +x from the
// -x side (all orthographic); perspective looks at the box centre from
// direction (1, -1, 0.75) with a 45-degree field of view.
#pragma once

#include <string>

#include "host/base/Base.h"
#include "host/math/Math.h"

class ViewExp;
class GraphicsWindow;

enum class SceneViewKind { Top, Front, Left, Perspective };

// "top", "front", "left", "perspective"; false for any other name.
bool ParseSceneViewName(const std::string& name, SceneViewKind& kind);
const char* SceneViewName(SceneViewKind kind);

// Brings every particle system of the scene to t (what the drawings below
// do first).
void BringParticleSystemsToTime(TimeValue t);

// Union of the world boxes of the visible nodes at t (the 100-unit box at the
// origin when nothing is visible or nothing has extent).
Box3 VisibleSceneBox(TimeValue t, ViewExp* vpt);

// Sets the window's view so that `box` fits in it as the named view frames it.
void FrameSceneView(GraphicsWindow* gw, SceneViewKind kind, const Box3& box);

// Draws the scene at t with the window's current view; `label` goes in the
// corner.
void DrawSceneContents(ViewExp* vpt, TimeValue t, const std::string& label);

// Frames the named view on the visible scene at t and draws it.
void DrawSceneView(ViewExp* vpt, SceneViewKind kind, TimeValue t);
