// An object edited in the command panel by the tool-window tests: one
// automatic "Parameters" rollout (a check box, an open-file and a save-file
// button, and a template tall enough to scroll) made by its class descriptor
// from a dialog template of a test module handle, and a log of the editing
// calls it heard with their neighbours.
#pragma once

#include <string>
#include <vector>

#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/Object.h"

enum PanelTestParam : short { kPanelCheck = 0, kPanelOpenFile = 1, kPanelSaveFile = 2 };
// Control ids of the rollout.
inline constexpr int kPanelCheckId = 1500, kPanelOpenId = 1501, kPanelSaveId = 1502;
// String ids of the file buttons' captions and file types.
inline constexpr int kPanelOpenCaption = 10, kPanelSaveCaption = 11, kPanelFileTypes = 12;
inline constexpr int kPanelTemplateId = 900;

class PanelTestObject : public HelperObject {
public:
    explicit PanelTestObject(std::string name, bool makeBlocks = true);
    ~PanelTestObject() override;
    Class_ID ClassID() override;
    void GetClassName(TSTR& s) override { s = "Panel Test Object"; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0) block = static_cast<IParamBlock2*>(t);
    }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return block && block->ID() == id ? block : nullptr; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;

    std::string name;
    IParamBlock2* block = nullptr;
};

// "Begin A after B", "End A before C" ("-" for no neighbour), in call order.
std::vector<std::string>& PanelEditLog();
// Registers the template, the strings and the class (once per reset of the window layer).
void PreparePanelTestObjects();
HINSTANCE PanelTestModule();
ClassDesc2* PanelTestObjectDesc();
