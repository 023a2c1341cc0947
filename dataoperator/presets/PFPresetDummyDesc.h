// The three "Data Preset" depot entries. Creating one asks the user for a data
// preset of the entry's kind in the preset chooser and answers the chosen
// preset's operator; on Cancel, a category or nothing chosen it answers an
// empty preset operator of the entry's kind and, once the host has resumed
// its particle notifications, runs host command 166 on the host's thread
// (the host's own follow-up of an abandoned depot creation).
#pragma once

#include <string>

#include "dataoperator/presets/PFPresetRegistry.h"
#include "host/params/ClassDesc2.h"

namespace RADudeda {

// The host command an abandoned "Data Preset" creation runs.
inline constexpr int kDepotCancelHostCommand = 166;

class PFPresetDummyDesc : public ClassDesc2 {
public:
    enum class Kind { Operator, OperatorIcon, Test };
    explicit PFPresetDummyDesc(Kind kind);
    ~PFPresetDummyDesc() override;

    int IsPublic() override { return kind == Kind::OperatorIcon ? 1 : 0; }
    void* Create(BOOL loading = FALSE) override;
    const TCHAR* ClassName() override;
    const TCHAR* InternalName() override;
    SClass_ID SuperClassID() override { return 0x50; }
    Class_ID ClassID() override;
    Class_ID SubClassID() override;
    const TCHAR* Category() override;
    BOOL OkToCreate(Interface* = nullptr) override { return TRUE; }
    DWORD InitialRollupPageState() override { return 0x7FFFFFFF; }
    HINSTANCE HInstance() override;
    INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) override;

    // The chooser's filters of this entry.
    PresetFilters Filters() const;

private:
    Kind kind;
    std::string className;
    std::string description;
    std::string depotName;
    std::string depotCategory;
    std::string category;
    HBITMAP depotBitmap = nullptr;
    HBITMAP depotMask = nullptr;
};

ClassDesc2* GetPFPresetDummyOperatorDesc();
ClassDesc2* GetPFPresetDummyOperIconDesc();
ClassDesc2* GetPFPresetDummyTestDesc();

}  // namespace RADudeda
