// Parameter maps: a block's parameters bound to the controls of a dialog.
//
// A map joins one parameter block to one dialog panel (a rollout in the
// command panel, in a rollup window of the Data View or the Particle View).
// Every definition of the block with a control for the map's id is bound by
// control id: when the value changes (SetValue, undo, a controller) the map
// shows it; when the user changes a control the map sets the value through
// SetValue inside one undo step labelled "Parameter Change", so validators,
// undo and notification follow. Spinners and edits clamp what a user types
// to the declared range; values set by code are shown as they are.
//
// The map reaches its controls through a ParamMapPanel: the window layer's
// dialogs implement it, and so can any headless model of a dialog. Every
// message the panel receives is passed to the map, which does its own work
// first and then calls the user dialog procedure; the procedure's answer is
// ignored and the map's handling always happens. A definition bound to a
// control the dialog lacks is ignored. The map never changes the enabled
// state of a control on its own redraws; Enable does it on request, and
// disabling a spinner disables its edit too.
#pragma once

#include "host/params/IParamBlock2.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HWND__;
typedef HWND__* HWND;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;

class IParamMap2;
class Interface;
class IRollupWindow;

using MapID = short;

// Window messages a map sends to its user procedure or handles itself.
inline constexpr UINT kParamMapMsgDestroy = 0x0002;
inline constexpr UINT kParamMapMsgInitDialog = 0x0110;
inline constexpr UINT kParamMapMsgCommand = 0x0111;
inline constexpr UINT kParamMapMsgPaint = 0x000F;

// Text of the undo step of a user's edit through a map.
inline constexpr const char* kParamMapUndoLabel = "Parameter Change";

// The user half of a rollout: gets every message of the map's dialog after
// the map's own handling.
class ParamMap2UserDlgProc {
public:
    virtual ~ParamMap2UserDlgProc() = default;
    virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Called when the map is destroyed; static procedure objects do nothing.
    virtual void DeleteThis() {}
    virtual void SetThing(ReferenceTarget* m) { (void)m; }
    virtual void SetParamBlock(IParamBlock2* pb) { (void)pb; }
    virtual void Update(TimeValue t) { (void)t; }
    virtual void Update(TimeValue t, Interval& valid, IParamMap2* map) {
        (void)valid;
        (void)map;
        Update(t);
    }
};

// The controls of one dialog as a map sees them, by control id. Values
// cross in display units (degrees, percent, ticks).
class ParamMapPanel {
public:
    virtual ~ParamMapPanel() = default;
    virtual HWND GetHWnd() = 0;
    virtual bool HasControl(int id) = 0;

    // Spinner with its edit: limits, scale and the shown value.
    virtual void SetupSpinner(int editId, int spinId, bool isInt, double lo, double hi, float scale) = 0;
    // After SetupSpinner, for a time parameter (a time value, or an integer
    // with the time edit type): the spinner still takes and answers ticks but
    // shows and takes frames, as a person counts time.
    virtual void SetSpinnerShowsFrames(int editId, int spinId) {
        (void)editId;
        (void)spinId;
    }
    // Values in double: an integer spinner gives and takes every int exactly.
    virtual void SetSpinnerValue(int editId, int spinId, double value) = 0;
    virtual double GetSpinnerValue(int editId, int spinId) = 0;
    // While a spinner tells of a number typed into it: that number as typed
    // (display units), before limits and rounding; false for other changes.
    virtual bool GetSpinnerTyped(int editId, int spinId, double* typed) {
        (void)editId;
        (void)spinId;
        (void)typed;
        return false;
    }

    virtual void SetCheck(int id, bool on) = 0;
    virtual bool GetCheck(int id) = 0;
    virtual void SetItems(int id, const std::vector<std::string>& texts) = 0;
    virtual void SetCurSel(int id, int index) = 0;
    virtual int GetCurSel(int id) = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual std::string GetText(int id) = 0;
    virtual void SetColor(int id, const Color& c) = 0;
    virtual Color GetColor(int id) = 0;
    virtual void Enable(int id, bool on) = 0;
    virtual bool IsEnabled(int id) = 0;

    // Modal choices a control starts: a node pick (null when cancelled) and a
    // file name (false when cancelled).
    virtual ReferenceTarget* PickNode(const ParamDef& def) = 0;
    virtual bool ChooseFile(const ParamDef& def, bool save, std::string& path) = 0;

    // Binds the panel to its map; the panel passes every message to map->DlgMessage.
    virtual void Attach(IParamMap2* map) = 0;
    // Closes the dialog (the panel sends the destroy message first).
    virtual void Close() = 0;
};

// What a panel is made for.
struct ParamMapPanelRequest {
    HINSTANCE hInst = nullptr;
    int dlgTemplate = 0;
    std::string title;
    DWORD rollupFlags = 0;
    int category = 0;
    IRollupWindow* rollup = nullptr;  // null: the command panel
    HWND parent = nullptr;            // child maps
};

// Makes the dialog panel of a new map; null gives a map without a window.
using ParamMapPanelFactory = std::function<std::unique_ptr<ParamMapPanel>(const ParamMapPanelRequest&)>;
// Installs the factory (the window layer installs its own; tests their model).
// Answers the previous one.
ParamMapPanelFactory SetParamMapPanelFactory(ParamMapPanelFactory factory);

// Name shown for a node or reference target in pick buttons and node lists.
using ParamMapNameFunc = std::function<std::string(ReferenceTarget*)>;
ParamMapNameFunc SetParamMapNameFunc(ParamMapNameFunc f);
// The name shown for an object: the name function's answer, else its class name ("None" for null).
std::string ParamMapObjectName(ReferenceTarget* t);
// Text of string id in a module's string table ("" when missing).
using ParamMapStringFunc = std::function<std::string(HINSTANCE, int)>;
ParamMapStringFunc SetParamMapStringFunc(ParamMapStringFunc f);
std::string ParamMapString(HINSTANCE hInst, int id);

// What a dialog panel asks of the host when a pick button or a node list's
// Add starts a node pick: the block and parameter the node is for, the entry
// it would take, and the parameter's prompt text.
struct ParamMapNodePickRequest {
    IParamBlock2* block = nullptr;
    const ParamDef* def = nullptr;
    int tabIndex = 0;
    std::string prompt;
};
// Answers the chosen node, or null when the user cancelled. The scene
// installs one (the select-by-name dialog); without one a pick is cancelled.
using ParamMapNodePicker = std::function<ReferenceTarget*(const ParamMapNodePickRequest&)>;
ParamMapNodePicker SetParamMapNodePicker(ParamMapNodePicker picker);
ReferenceTarget* PickParamMapNode(const ParamMapNodePickRequest& request);

class IParamMap2 {
public:
    IParamMap2(MapID id, IParamBlock2* pb, ParamMap2UserDlgProc* proc, HINSTANCE hInst);
    ~IParamMap2();
    IParamMap2(const IParamMap2&) = delete;
    IParamMap2& operator=(const IParamMap2&) = delete;

    MapID GetMapID() const { return id_; }
    IParamBlock2* GetParamBlock() { return pb_; }
    // Rebinds the map to another block of the same descriptor and shows its values.
    void SetParamBlock(IParamBlock2* pb);
    ParamBlockDesc2* GetDesc() { return pb_ ? pb_->GetDesc() : nullptr; }
    HWND GetHWnd();
    ParamMapPanel* GetPanel() { return panel_.get(); }
    ParamMap2UserDlgProc* GetUserDlgProc() { return proc_; }
    // The module whose string table holds the map's texts.
    HINSTANCE GetHInstance() const { return hInst_; }
    void SetUserDlgProc(ParamMap2UserDlgProc* proc);
    TimeValue GetTime() const { return time_; }

    // Shows the current values again: all, or one parameter entry.
    void Invalidate();
    void Invalidate(ParamID id, int tabIndex = 0);
    void SetValidity(const Interval& valid) { validity_ = valid; }
    Interval Validity() const { return validity_; }
    // Shows the values at t when t lies outside the map's validity.
    void UpdateUI(TimeValue t);
    // Enables or disables the controls of a parameter (a spinner with its edit).
    void Enable(ParamID id, BOOL onOff, int tabIndex = 0);
    // Label of a parameter's control (check boxes, buttons).
    void SetText(ParamID id, const char* text, int tabIndex = 0);

    // Every message of the dialog comes through here.
    INT_PTR DlgMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // Installs the panel and sends it the initialising message.
    void AttachPanel(std::unique_ptr<ParamMapPanel> panel);
    // Closes the panel (destroy message to the user procedure) and forgets it.
    void ClosePanel();

private:
    void ShowParam(const ParamDef& def, Interval& valid);
    void ControlChanged(int ctrlId, int code);
    void SetFromControl(const ParamDef& def, int tabIndex, const PB2Value& v);
    // After a typed number was set: where the block holds another number
    // (clamped to [lo, hi], rounded), a warning names both and why.
    void TellStoredOtherwise(const ParamDef& def, double typed, double lo, double hi);
    bool Bound(const ParamDef& def) const;
    // Whether the control starts a node pick (a pick button, a node list's Add).
    bool StartsNodePick(int ctrlId) const;
    std::string NameOf(ReferenceTarget* t);

    MapID id_;
    IParamBlock2* pb_;
    ParamMap2UserDlgProc* proc_;
    HINSTANCE hInst_;
    std::unique_ptr<ParamMapPanel> panel_;
    TimeValue time_ = 0;
    Interval validity_;
    bool updating_ = false;
    // A spinner's drag or arrow click is in progress: its hold is open.
    bool spinnerHold_ = false;
    void EndSpinnerHold(bool keep);
};

// The rollup window of the host's command panel while it is open, else null.
// A map made for the command panel (CreateCPParamMap2) becomes a rollout of
// it; while there is none, each such map is a modeless dialog of its own.
// The host sets it as the panel opens and closes; answers the previous one.
IRollupWindow* SetCommandPanelRollup(IRollupWindow* rollup);
IRollupWindow* CommandPanelRollup();

// Creation of maps in the command panel (with the object's interface), as a
// child of another map's window, and in a rollup window. The Destroy
// functions close the panel, detach the map from its block and delete it.
IParamMap2* CreateCPParamMap2(MapID mapId, IParamBlock2* pb, Interface* ip, HINSTANCE hInst, int dlgTemplate,
                              const char* title, DWORD flags, ParamMap2UserDlgProc* proc = nullptr,
                              HWND hOldRollup = nullptr, int category = 0);
IParamMap2* CreateCPParamMap2(IParamBlock2* pb, Interface* ip, HINSTANCE hInst, int dlgTemplate, const char* title,
                              DWORD flags, ParamMap2UserDlgProc* proc = nullptr);
IParamMap2* CreateChildCPParamMap2(IParamBlock2* pb, Interface* ip, HINSTANCE hInst, IParamMap2* parent,
                                   int dlgTemplate, const char* title, ParamMap2UserDlgProc* proc = nullptr);
IParamMap2* CreateRParamMap2(MapID mapId, IParamBlock2* pb, IRollupWindow* rw, HINSTANCE hInst, int dlgTemplate,
                             const char* title, DWORD flags, ParamMap2UserDlgProc* proc = nullptr,
                             HWND hOldRollup = nullptr, int category = 0);
IParamMap2* CreateRParamMap2(IParamBlock2* pb, IRollupWindow* rw, HINSTANCE hInst, int dlgTemplate, const char* title,
                             DWORD flags, ParamMap2UserDlgProc* proc = nullptr);
// The scene time every map shows and edits at. The host's time change calls
// it: each open map shows its values at t (when they differ there) and its
// user procedure's Update runs, so edits in animate mode key at the current
// time. Maps made afterwards start at t.
void UpdateParamMapsTime(TimeValue t);
TimeValue ParamMapsTime();

void DestroyCPParamMap2(IParamMap2* map);
void DestroyChildCPParamMap2(IParamMap2* map);
void DestroyRParamMap2(IParamMap2* map);
