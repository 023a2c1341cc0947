// The class descriptors of the four Data Operator variants (Data Operator,
// Data Icon, Data Test, Test Icon). Each creates a PFDataOperator with its
// icon and test flags, owns that variant's "Control" and "Parameters" block
// descriptors and its five script-interface descriptors, and answers the
// particle depot's questions (description, depot name, category, icons).
// The Data Operator descriptor also owns the class-level block 2, the Data
// View clipboard shared by every Data Operator.
#pragma once

#include "host/params/ClassDesc2.h"

class ClassDesc;
class FPInterfaceDesc;

namespace RADudeda {

// Depot queries of the particle engine (Execute commands).
constexpr int kDepotDescription = 781;
constexpr int kDepotName = 782;
constexpr int kDepotShown = 783;
constexpr int kDepotCategory = 784;
constexpr int kDepotIcon = 787;
// Whether a preset class was saved as an operator or test (preset classes only).
constexpr int kDepotIsPresetClass = 881;

// The particle-engine sub-class word of the operator descriptors.
constexpr ULONG kOperatorSubClassWord = 0x1eb34000;
constexpr ULONG kDataOperatorClassWord = 0x1eb34200;

class PFDataOperatorVariantDesc : public ClassDesc2 {
public:
    struct Texts {
        int className;
        int description;
        int depotName;
        int depotCategory;
        const char* internalName;
        int depotBitmap;
        int depotMask;
    };
    // preset: one of the four empty preset operator classes, which the depot
    // does not offer and which answer only its picture.
    PFDataOperatorVariantDesc(bool icon, bool test, ULONG classWord, ULONG subClassWord, Texts texts,
                              bool preset = false);
    ~PFDataOperatorVariantDesc() override;

    int IsPublic() override { return icon && !preset ? 1 : 0; }
    void* Create(BOOL loading = FALSE) override;
    const TCHAR* ClassName() override;
    SClass_ID SuperClassID() override { return 0x50; }
    Class_ID ClassID() override { return Class_ID(classWord, kDataOperatorClassWord); }
    Class_ID SubClassID() override { return Class_ID(subClassWord, kOperatorSubClassWord); }
    const TCHAR* Category() override;
    BOOL OkToCreate(Interface* = nullptr) override { return TRUE; }
    int BeginCreate(Interface*) override { return 0; }
    int EndCreate(Interface*) override { return 0; }
    DWORD InitialRollupPageState() override { return 0x7FFFFFFF; }
    const TCHAR* InternalName() override { return texts.internalName; }
    HINSTANCE HInstance() override;
    INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) override;
    // The variants share their blocks: an operator keeps the block of any
    // variant's descriptor with the same id (a preset's operator is saved
    // with its preset variant's blocks and loaded as its plain kind).
    bool TakesBlockFor(ParamBlockDesc2* own, ParamBlockDesc2* held) override;

    bool IsIconVariant() const { return icon; }
    bool IsTestVariant() const { return test; }
    bool IsPresetVariant() const { return preset; }
    // The variant's descriptor of a published interface id (one of five), or null.
    FPInterfaceDesc* ScriptInterface(Interface_ID id);
    void SetScriptInterfaces(FPInterfaceDesc* const (&descs)[5]);

private:
    bool icon;
    bool test;
    bool preset;
    ULONG classWord;
    ULONG subClassWord;
    Texts texts;
    char classNameText[256] = {};
    char descriptionText[1024] = {};
    char depotNameText[256] = {};
    char categoryText[256] = {};
    bool descriptionBuilt = false;
    bool depotNameBuilt = false;
    bool categoryBuilt = false;
    HBITMAP depotBitmap = nullptr;
    HBITMAP depotMask = nullptr;
    FPInterfaceDesc* scriptInterfaces[5] = {};
};

class PFDataOperatorDesc : public PFDataOperatorVariantDesc {
public:
    PFDataOperatorDesc();
};
class PFDataOperIconDesc : public PFDataOperatorVariantDesc {
public:
    PFDataOperIconDesc();
};
class PFDataTestDesc : public PFDataOperatorVariantDesc {
public:
    PFDataTestDesc();
};
class PFDataTestIconDesc : public PFDataOperatorVariantDesc {
public:
    PFDataTestIconDesc();
};
// The empty preset operators of each kind (what a preset class whose file has
// gone, or a cancelled "Data Preset" creation, makes).
class PFPresetOperatorDesc : public PFDataOperatorVariantDesc {
public:
    PFPresetOperatorDesc();
};
class PFPresetOperIconDesc : public PFDataOperatorVariantDesc {
public:
    PFPresetOperIconDesc();
};
class PFPresetTestDesc : public PFDataOperatorVariantDesc {
public:
    PFPresetTestDesc();
};
class PFPresetTestIconDesc : public PFDataOperatorVariantDesc {
public:
    PFPresetTestIconDesc();
};

// The script descriptors of the particle-action parts ("action", "operator",
// "PViewItem") for a class of the module; the caller owns them.
FPInterfaceDesc* MakeActionInterface(ClassDesc* cd);
FPInterfaceDesc* MakeOperatorInterface(ClassDesc* cd);
FPInterfaceDesc* MakePViewItemInterface(ClassDesc* cd);

PFDataOperatorDesc* GetPFDataOperatorDesc();
PFDataOperIconDesc* GetPFDataOperIconDesc();
PFDataTestDesc* GetPFDataTestDesc();
PFDataTestIconDesc* GetPFDataTestIconDesc();
PFPresetOperatorDesc* GetPFPresetOperatorDesc();
PFPresetOperIconDesc* GetPFPresetOperIconDesc();
PFPresetTestDesc* GetPFPresetTestDesc();
PFPresetTestIconDesc* GetPFPresetTestIconDesc();

}  // namespace RADudeda
