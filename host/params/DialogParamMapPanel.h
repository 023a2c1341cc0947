// The window layer's dialogs as parameter-map panels.
//
// A map's panel is a modeless dialog made from the module's dialog template
// (registered with the window layer). The dialog procedure passes every
// message to the map; bound controls are read and written with the standard
// control messages: buttons and radio buttons by their check state, combo and
// list boxes by selection with items from the descriptor, edits by their text
// (spinner edits hold the number in the "C" form); the host's custom
// spinners, buttons and colour swatches through their interfaces. A map made
// for a rollup window becomes one of its rollout panels. This is the panel the host
// makes when no other factory is installed and the module has the template.
#pragma once

#include "host/params/IParamMap2.h"

#include <map>

class DialogParamMapPanel : public ParamMapPanel {
public:
    // The dialog of req.dlgTemplate in req.hInst, or null when there is no such template.
    static std::unique_ptr<ParamMapPanel> Create(const ParamMapPanelRequest& req);
    ~DialogParamMapPanel() override;

    HWND GetHWnd() override { return hwnd_; }
    bool HasControl(int id) override;
    void SetupSpinner(int editId, int spinId, bool isInt, double lo, double hi, float scale) override;
    void SetSpinnerShowsFrames(int editId, int spinId) override;
    void SetSpinnerValue(int editId, int spinId, double value) override;
    double GetSpinnerValue(int editId, int spinId) override;
    bool GetSpinnerTyped(int editId, int spinId, double* typed) override;
    void SetCheck(int id, bool on) override;
    bool GetCheck(int id) override;
    void SetItems(int id, const std::vector<std::string>& texts) override;
    void SetCurSel(int id, int index) override;
    int GetCurSel(int id) override;
    void SetText(int id, const std::string& text) override;
    std::string GetText(int id) override;
    void SetColor(int id, const Color& c) override;
    Color GetColor(int id) override;
    void Enable(int id, bool on) override;
    bool IsEnabled(int id) override;
    // A node pick goes to the host's node picker (SetParamMapNodePicker). A
    // file button runs the host's open or save dialog: the definition's
    // caption as title, its file types as filter, the current value as the
    // starting file; open buttons need an existing file, save buttons ask
    // before replacing one. False on Cancel.
    ReferenceTarget* PickNode(const ParamDef& def) override;
    bool ChooseFile(const ParamDef& def, bool save, std::string& path) override;
    void Attach(IParamMap2* map) override { map_ = map; }
    void Close() override;

private:
    DialogParamMapPanel() = default;
    static INT_PTR Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool IsListBox(int id);
    bool IsClass(int id, const char* cls);

    HWND hwnd_ = nullptr;
    IParamMap2* map_ = nullptr;
    IRollupWindow* rollup_ = nullptr;
    std::map<int, bool> spinnerIsInt_;
    std::map<int, Color> colors_;
};
