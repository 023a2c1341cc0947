// The parameter-wiring dialog: where a person wires one parameter to another.
//
// IParamWireMgr::EditParams opens it between two sub-animatables (A and B,
// each a parameter of a block, possibly the same block). Each side names its
// object and offers, in a drop-down list, every parameter of that object's
// blocks that a wire can carry (the numbers that can hold a controller),
// by the words its rollout shows beside it (RolloutParams.h): first the ones
// the rollout shows now, in reading order, then the hidden ones, marked so.
// Where a wire joins the two objects, the sides start on the two parameters
// it joins (the named ones when they are such a pair). Otherwise a side
// starts on the parameter the call names when the rollout shows it as a
// live field or it follows a wire, else on a shown field that follows a
// wire; failing those, where the named one is not shown (a kind chosen in
// the rollout shows another field in that place), on the field shown in its
// place, else on the rollout's first live field. Each side shows its value at the maps' time
// and what drives it. The dialog offers a direction (A drives B, B drives A;
// "Both ways" is shown disabled, the message line saying why: with one-way
// wires each would follow the other) with one expression field per
// direction, and connects or disconnects through the wire manager, each click
// one undo step. Connect asks first when the target already follows a wire,
// naming that wire's source; Cancel keeps the old wire. A connection that
// would loop (a parameter driving itself, or a direction whose source already
// follows its target) is refused with a message in the dialog, as is an
// expression that is wrong at every value (WireExpression::Check). A wired
// parameter's side also says how its wire last evaluated, and why it failed
// when it did (the parameter then keeps its last good value).
//
// The dialog watches the two blocks without owning them, so it follows what
// happens elsewhere (a wire made or removed, a value set, undo and redo) and
// closes when either object is deleted. Its message line follows too: words
// about a wire that a change elsewhere has since made or cut give way to
// words saying so. The lists are read again once such a change is handled
// (a kind chosen in the rollout changes what it shows). It is a modeless
// dialog of the window layer: headless, tests drive it with injected clicks
// and keys; on the SDL2 backend it is a real window. Return connects, Escape
// closes.
#pragma once

#include "host/params/IParamBlock2.h"
#include "host/ui/WinDefs.h"

#include <string>
#include <vector>

// Control ids of the dialog (Connect is IDOK, Close is IDCANCEL).
inline constexpr int kWireDlgNameA = 1201;   // "A: Object: Parameter" as A's list names it
inline constexpr int kWireDlgValueA = 1202;  // A's value
inline constexpr int kWireDlgStateA = 1203;  // what drives A
inline constexpr int kWireDlgEvalA = 1204;   // how A's wire last evaluated (empty when A is not wired)
inline constexpr int kWireDlgNameB = 1211;
inline constexpr int kWireDlgValueB = 1212;
inline constexpr int kWireDlgStateB = 1213;
inline constexpr int kWireDlgEvalB = 1214;
inline constexpr int kWireDlgParamA = 1205;  // drop-down list of A's parameters
inline constexpr int kWireDlgParamB = 1215;
inline constexpr int kWireDlgAtoB = 1220;  // direction radio buttons
inline constexpr int kWireDlgBtoA = 1221;
inline constexpr int kWireDlgBoth = 1222;   // shown disabled: one-way wires both ways would loop
inline constexpr int kWireDlgExprB = 1230;  // B's expression (in A's name)
inline constexpr int kWireDlgExprA = 1231;  // A's expression (in B's name)
inline constexpr int kWireDlgMessage = 1240;
inline constexpr int kWireDlgDisconnect = 1250;

// Opens the dialog (or brings forward the one already open for the same two
// sub-animatables); null, opening nothing, when a side is not a parameter
// block or its sub-animatable does not exist.
HWND OpenParamWireDialog(ReferenceTarget* a, int subA, ReferenceTarget* b, int subB);

// The wiring dialogs open now, and what one of them shows.
struct ParamWireDialogSides {
    IParamBlock2* blockA = nullptr;
    int subA = -1;
    IParamBlock2* blockB = nullptr;
    int subB = -1;
};
std::vector<HWND> OpenParamWireDialogs();
// What a dialog shows now (the parameters chosen in its lists).
bool GetParamWireDialogSides(HWND dialog, ParamWireDialogSides* sides);
