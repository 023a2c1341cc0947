// The class descriptor of one saved preset. Discovery makes one per preset
// file it registers; creating an object of the class loads the preset's graph
// from its file, or makes an empty preset operator of its kind when the file
// is gone or cannot be loaded.
//
// Every operator made from one file starts as the same graph, so a creation
// draws the operator's own ids again (private channel and group-selection
// keys) and gives each loaded Output New whose data handle another live
// Output New holds a handle of its own (MendLoadedPresetIds).
#pragma once

#include <string>

#include "host/params/ClassDesc2.h"

class ReferenceTarget;

namespace RADudeda {

class PFDataOperator;

class PFPresetCustomDesc : public ClassDesc2 {
public:
    PFPresetCustomDesc(Class_ID presetClass, Class_ID type, std::string name, std::string depotName,
                       std::string category, std::string description, std::string path, bool secondFlag,
                       HBITMAP depotBitmap, bool showInDepot);
    ~PFPresetCustomDesc() override;
    PFPresetCustomDesc(const PFPresetCustomDesc&) = delete;
    PFPresetCustomDesc& operator=(const PFPresetCustomDesc&) = delete;

    int IsPublic() override;
    void* Create(BOOL loading = FALSE) override;
    const TCHAR* ClassName() override { return name.c_str(); }
    const TCHAR* InternalName() override { return name.c_str(); }
    SClass_ID SuperClassID() override { return 0x50; }
    Class_ID ClassID() override { return presetClass; }
    Class_ID SubClassID() override { return type; }
    const TCHAR* Category() override;
    BOOL OkToCreate(Interface* = nullptr) override { return TRUE; }
    DWORD InitialRollupPageState() override { return 0x7FFFFFFF; }
    HINSTANCE HInstance() override;
    INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) override;

    const std::string& Path() const { return path; }
    const std::string& DepotName() const { return depotName; }
    const std::string& Description() const { return description; }
    const std::string& PresetCategory() const { return category; }
    bool ShowInDepot() const { return showInDepot; }
    bool SecondFlag() const { return secondFlag; }
    HBITMAP DepotBitmap() const { return depotBitmap; }
    HBITMAP DepotMask() const { return depotMask; }

private:
    Class_ID presetClass;
    Class_ID type;
    std::string name;
    std::string depotName;
    std::string category;
    std::string description;
    std::string path;
    std::string shownCategory;
    bool secondFlag;
    bool showInDepot;
    HBITMAP depotBitmap;
    HBITMAP depotMask = nullptr;
};

// Loads a preset file's operator, relinked and with its own ids; null when
// the file is missing or holds no data operator.
PFDataOperator* LoadPresetOperator(const std::string& path);
// Draws the operator's keys again, renews the data handles of its Output New
// items that another live Output New holds (the links inside the graph follow
// them) and relinks the graph (RebuildDataHandleMap).
void MendLoadedPresetIds(PFDataOperator* op);

}  // namespace RADudeda
