// The host's custom controls, reached by control id from their dialog through
// Get.../Release... functions: the spinner with its linked custom edit, the
// custom edit, the custom button (push or check, highlight colour, images from
// an image list, tooltip), the colour swatch, the rollup window holding
// rollout panels, the status control and the toolbar.
//
// They notify their parent as follows:
//  spinner: CC_SPINNER_BUTTONDOWN, then CC_SPINNER_CHANGE for every value step
//           (HIWORD(wParam) TRUE while the user drags or holds an arrow), then
//           CC_SPINNER_BUTTONUP (HIWORD(wParam) FALSE when cancelled; TRUE too
//           when the mouse is taken away mid-drag); a value
//           typed into the linked edit and confirmed with Return or by leaving
//           the edit is clamped to the limits and sent as CC_SPINNER_CHANGE
//           with HIWORD(wParam) FALSE. LOWORD(wParam) is the spinner's id,
//           lParam the ISpinnerControl*.
//  custom edit: WM_CUSTEDIT_ENTER (wParam id, lParam the edit) on Return or,
//           when asked, on losing the focus.
//  custom button: WM_COMMAND with BN_CLICKED (and BN_BUTTONDOWN/BN_BUTTONUP
//           when asked, BN_RIGHTCLICK on a right click when asked).
//  colour swatch: CC_COLOR_CHANGE for each colour the colour dialog reports
//           (HIWORD(wParam) TRUE while the dialog is open, FALSE for the final
//           colour).
// Disabling a spinner disables its linked edit too.
#pragma once

#include <string>

#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

inline constexpr UINT CC_SPINNER_CHANGE = WM_USER + 0x600;
inline constexpr UINT CC_SPINNER_BUTTONDOWN = WM_USER + 0x601;
inline constexpr UINT CC_SPINNER_BUTTONUP = WM_USER + 0x602;
inline constexpr UINT CC_COLOR_CHANGE = WM_USER + 0x603;
inline constexpr UINT CC_COLOR_BUTTONDOWN = WM_USER + 0x604;
inline constexpr UINT CC_COLOR_BUTTONUP = WM_USER + 0x605;
inline constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 0x608;
inline constexpr WORD BN_BUTTONDOWN = 8;
inline constexpr WORD BN_BUTTONUP = 9;
inline constexpr WORD BN_RIGHTCLICK = 10;

// Class names a dialog template uses for the custom controls.
#define SPINNERWINDOWCLASS "SpinnerControl"
#define CUSTEDITWINDOWCLASS "CustEdit"
#define CUSTBUTTONWINDOWCLASS "CustButton"
#define COLORSWATCHWINDOWCLASS "ColorSwatch"
#define ROLLUPWINDOWCLASS "RollupWindow"
#define CUSTSTATUSWINDOWCLASS "CustStatus"
#define CUSTTOOLBARWINDOWCLASS "CustToolbar"

enum EditSpinnerType {
    EDITTYPE_INT = 1,
    EDITTYPE_FLOAT = 2,
    EDITTYPE_UNIVERSE = 3,
    EDITTYPE_POS_INT = 4,
    EDITTYPE_POS_FLOAT = 5,
    EDITTYPE_POS_UNIVERSE = 6,
    EDITTYPE_TIME = 7
};
enum CustButType { CBT_PUSH = 0, CBT_CHECK = 1 };

class ICustomControl {
public:
    virtual ~ICustomControl() = default;
    virtual HWND GetHwnd() = 0;
    virtual void Enable(BOOL onOff = TRUE) = 0;
    virtual void Disable() { Enable(FALSE); }
    virtual BOOL IsEnabled() = 0;
};

class ICustEdit : public ICustomControl {
public:
    virtual void GetText(char* text, int count) = 0;
    virtual std::string GetText() = 0;
    virtual void SetText(const char* text) = 0;
    virtual void SetText(int value) = 0;
    virtual void SetText(float value, int precision = 3) = 0;
    virtual int GetInt(BOOL* valid = nullptr) = 0;
    virtual float GetFloat(BOOL* valid = nullptr) = 0;
    virtual void WantReturn(BOOL yesNo) = 0;
    virtual BOOL GotReturn() = 0;
    virtual void GiveFocus() = 0;
    virtual BOOL HasFocus() = 0;
    virtual void SetNotifyOnKillFocus(BOOL onOff) = 0;
    virtual void SetBold(BOOL onOff) = 0;
};

class ISpinnerControl : public ICustomControl {
public:
    virtual float GetFVal() = 0;
    virtual int GetIVal() = 0;
    virtual void SetScale(float scale) = 0;
    virtual float GetScale() = 0;
    virtual void SetAutoScale(BOOL on = TRUE) = 0;
    // notify: send CC_SPINNER_CHANGE to the parent.
    virtual void SetValue(float value, int notify) = 0;
    virtual void SetValue(int value, int notify) = 0;
    virtual void SetLimits(int minimum, int maximum, int limitCurrent = FALSE) = 0;
    virtual void SetLimits(float minimum, float maximum, int limitCurrent = FALSE) = 0;
    virtual float GetMin() = 0;
    virtual float GetMax() = 0;
    virtual void LinkToEdit(HWND edit, EditSpinnerType type) = 0;
    virtual HWND GetLinkedEdit() = 0;
    virtual void SetIndeterminate(BOOL on = TRUE) = 0;
    virtual BOOL IsIndeterminate() = 0;
    virtual void SetResetValue(float value) = 0;
    virtual void SetResetValue(int value) = 0;
    // While the spinner tells its parent of a number typed into its edit:
    // that number as typed, in the spinner's units (ticks for a time), before
    // the limits and rounding made it the value; false for a change by the
    // arrows, a drag or code. A parent that stores the value otherwise than
    // typed says so with both numbers.
    virtual bool GetTypedValue(double* typed) {
        (void)typed;
        return false;
    }
};

class ICustButton : public ICustomControl {
public:
    virtual void GetText(char* text, int count) = 0;
    virtual std::string GetText() = 0;
    virtual void SetText(const char* text) = 0;
    virtual void SetImage(HIMAGELIST list, int outEnabled, int inEnabled, int outDisabled, int inDisabled, int w,
                          int h) = 0;
    virtual void SetType(CustButType type) = 0;
    virtual CustButType GetType() = 0;
    virtual void SetCheck(BOOL checked) = 0;
    virtual BOOL IsChecked() = 0;
    virtual void SetCheckHighlight(BOOL highlight) = 0;
    virtual void SetHighlightColor(COLORREF color) = 0;
    virtual COLORREF GetHighlightColor() = 0;
    virtual void SetTooltip(BOOL onOff, const char* text) = 0;
    virtual std::string GetTooltip() = 0;
    virtual void SetButtonDownNotify(BOOL notify) = 0;
    virtual void SetRightClickNotify(BOOL notify) = 0;
};

class IColorSwatch : public ICustomControl {
public:
    virtual COLORREF GetColor() = 0;
    virtual COLORREF SetColor(COLORREF color, int notify = FALSE) = 0;
    virtual void SetTitle(const char* title) = 0;
};

inline constexpr DWORD APPENDROLL_CLOSED = 0x1;
inline constexpr DWORD DONTAUTOCLOSE = 0x2;
inline constexpr int ROLLUP_CAT_STANDARD = 4000;

class IRollupWindow : public ICustomControl {
public:
    // Adds a rollout panel made from a dialog template of the module; answers its index.
    virtual int AppendRollup(HINSTANCE instance, const char* dlgTemplate, DLGPROC proc, const char* title,
                             LPARAM param = 0, DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
    virtual int AppendRollup(HINSTANCE instance, const struct DialogTemplate* tmpl, DLGPROC proc, const char* title,
                             LPARAM param = 0, DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
    virtual void DeleteRollup(int index, int count = 1) = 0;
    virtual int GetNumPanels() = 0;
    virtual HWND GetPanelDlg(int index) = 0;
    virtual int GetPanelIndex(HWND panel) = 0;
    virtual void SetPanelTitle(int index, const char* title) = 0;
    virtual std::string GetPanelTitle(int index) = 0;
    virtual BOOL IsPanelOpen(int index) = 0;
    virtual void SetPanelOpen(int index, BOOL open) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void UpdateLayout() = 0;
    virtual int GetScrollPos() = 0;
    virtual void SetScrollPos(int pos) = 0;
};

class ICustStatus : public ICustomControl {
public:
    virtual void SetText(const char* text) = 0;
    virtual std::string GetText() = 0;
    virtual void SetTooltip(BOOL onOff, const char* text) = 0;
};

struct ToolButtonItem {
    CustButType type = CBT_CHECK;
    int outEnabled = 0, inEnabled = 0, outDisabled = 0, inDisabled = 0;
    int imageWidth = 16, imageHeight = 15;
    int width = 22, height = 20;
    int id = 0;
    ToolButtonItem() = default;
    ToolButtonItem(CustButType t, int oe, int ie, int od, int id2, int iw, int ih, int w, int h, int cmd)
        : type(t), outEnabled(oe), inEnabled(ie), outDisabled(od), inDisabled(id2), imageWidth(iw), imageHeight(ih),
          width(w), height(h), id(cmd)
    {
    }
};

class ICustToolbar : public ICustomControl {
public:
    virtual void SetImage(HIMAGELIST list) = 0;
    // Adds a button at a position (-1: the end); its commands reach the toolbar's parent as WM_COMMAND.
    virtual void AddTool(const ToolButtonItem& item, int position = -1) = 0;
    virtual void DeleteTools(int start, int count = -1) = 0;
    virtual int GetNumItems() = 0;
    virtual int GetItemID(int index) = 0;
    virtual ICustButton* GetICustButton(int id) = 0;
};

ISpinnerControl* GetISpinner(HWND hwnd);
void ReleaseISpinner(ISpinnerControl* control);
ICustEdit* GetICustEdit(HWND hwnd);
void ReleaseICustEdit(ICustEdit* control);
ICustButton* GetICustButton(HWND hwnd);
void ReleaseICustButton(ICustButton* control);
IColorSwatch* GetIColorSwatch(HWND hwnd, COLORREF color = 0, const char* title = nullptr);
void ReleaseIColorSwatch(IColorSwatch* control);
IRollupWindow* GetIRollup(HWND hwnd);
void ReleaseIRollup(IRollupWindow* control);
ICustStatus* GetICustStatus(HWND hwnd);
void ReleaseICustStatus(ICustStatus* control);
ICustToolbar* GetICustToolbar(HWND hwnd);
void ReleaseICustToolbar(ICustToolbar* control);

// Time spinners (EDITTYPE_TIME) hold ticks and show and take frames of this
// many ticks; the scene's Interface sets it with its frame rate (160 at 30
// frames a second). Their arrows and drags step by the scale in whole ticks
// (at least one).
namespace ui {
void SetSpinnerTicksPerFrame(int ticks);
int SpinnerTicksPerFrame();
} // namespace ui

// Binds an edit and a spinner of a dialog with a range and a value.
ISpinnerControl* SetupIntSpinner(HWND dialog, int spinId, int editId, int minimum, int maximum, int value);
ISpinnerControl* SetupFloatSpinner(HWND dialog, int spinId, int editId, float minimum, float maximum, float value,
                                   float scale = 0.1f);
