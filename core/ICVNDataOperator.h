// ICVNDataOperator: the interface of the data operators, through which the
// Data View, the core and the sub-operators edit an operator's graph.
//
// The data operator implements nearly all of it. The core library supplies
// the list of sub-operator classes that every operator offers (the same
// classes in display-name order) and the static forwarding of clone drags to
// the operator that holds the clone buffer (m_cloneDataOp). Whoever deletes
// that operator calls ForgetCloneDataOp so the pointer never dangles.
#pragma once

#include <vector>

#include "host/base/ClassID.h"
#include "host/base/Strings.h"
#include "host/object/ClassDirectory.h"
#include "host/object/FPInterface.h"
#include "host/ui/WinDefs.h"

class ClassDesc;
class ReferenceTarget;

constexpr Interface_ID CVNDATAOPERATOR_INTERFACE(0x6fdf0926, 0x1eb34500);

class ICVNDataOperator : public FPMixinInterface {
public:
    ~ICVNDataOperator() override;

    Interface_ID GetID() override { return CVNDATAOPERATOR_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(CVNDATAOPERATOR_INTERFACE); }

    // ---- operations, in declared order ----
    // Asks the operator's node for its name (host message 268 with &name).
    virtual void NotifyStructureChanged(CStr& name) = 0;
    virtual bool IsIcon() = 0;
    virtual bool IsTest() = 0;
    virtual bool IsPreset() = 0;
    virtual void MakeUniqueSubOperatorName(CStr& name) = 0;
    virtual void MakeUniqueGroupName(CStr& name) = 0;
    virtual int GetPDViewOriginX() = 0;
    virtual int GetPDViewOriginY() = 0;
    virtual int GetPDViewWidth() = 0;
    virtual int GetPDViewHeight() = 0;
    virtual int GetPDViewDivider() = 0;
    virtual bool GetPDViewShowDepot() = 0;
    virtual int GetPDViewDescriptionType() = 0;
    virtual bool GetPDViewShowParameters() = 0;
    virtual void SetPDViewOriginX(int value) = 0;
    virtual void SetPDViewOriginY(int value) = 0;
    virtual void SetPDViewWidth(int value) = 0;
    virtual void SetPDViewHeight(int value) = 0;
    virtual void SetPDViewDivider(int value) = 0;
    virtual void SetPDViewShowDepot(bool value) = 0;
    virtual void SetPDViewDescriptionType(int value) = 0;
    virtual void SetPDViewShowParameters(bool value) = 0;
    virtual bool GetNewItemLocation(int& x, int& y) = 0;
    virtual void HoldRedrawOnUndo() = 0;
    virtual void HoldRedrawOnRedo() = 0;
    virtual int GetPDViewScrollX() = 0;
    virtual int GetPDViewScrollY() = 0;
    virtual void SetPDViewScrollX(int x) = 0;
    virtual void SetPDViewScrollY(int y) = 0;
    virtual void SetPDViewScroll(int x, int y) = 0;
    virtual float GetPDViewZoom() = 0;
    virtual void SetPDViewZoom(float zoom) = 0;
    virtual bool GetUseDynamicNamesForNew() = 0;
    virtual void SetUseDynamicNamesForNew(bool on) = 0;
    virtual bool GetAutoUpdateOnDataViewClose() = 0;
    virtual void SetAutoUpdateOnDataViewClose(bool on) = 0;
    virtual void UpdateDepotDescription() = 0;
    virtual void RemoveParameterRollouts() = 0;
    virtual void SuspendRolloutUpdate() = 0;
    virtual void ResumeRolloutUpdate() = 0;
    virtual void EnsureDeleteCatcher() = 0;
    virtual void DisableDeleteCatcher() = 0;
    virtual void EnableDeleteCatcher() = 0;
    virtual void AutoUpdateOnDataViewClose() = 0;
    virtual void CloseItemDialogs() = 0;
    virtual bool IsOutputOrderListValid() = 0;
    virtual void SetOutputOrderListValid() = 0;
    // Supplied by the core: the sub-operator classes this operator offers.
    virtual int NumSubOperatorClasses();
    virtual ClassDesc* SubOperatorClass(int i) const;
    virtual char* SubOperatorName(int i) const;
    virtual int NumSubOperators() = 0;
    virtual ReferenceTarget* GetSubOperator(int i) = 0;
    virtual bool HasSubOperator(ReferenceTarget* item) = 0;
    virtual bool AddSubOperator(ReferenceTarget* item) = 0;
    virtual bool RemoveSubOperator(ReferenceTarget* item) = 0;
    virtual int NumSelectedSubOperators() = 0;
    virtual ReferenceTarget* GetSelectedSubOperator(int i) = 0;
    virtual bool SetSubOperatorSelected(ReferenceTarget* item, bool selected) = 0;
    virtual void OpenExposeDialog(ReferenceTarget* item) = 0;
    virtual int NumGroups() = 0;
    virtual ReferenceTarget* GetGroup(int i) = 0;
    virtual bool HasGroup(ReferenceTarget* group) = 0;
    virtual bool AddGroup(ReferenceTarget* group) = 0;
    virtual bool RemoveGroup(ReferenceTarget* group) = 0;
    virtual HBITMAP GetDepotBitmap() = 0;
    virtual bool CanPaste() = 0;
    virtual bool HasCloneCopy() = 0;
    virtual bool Copy(ReferenceTarget* item, bool withBlock) = 0;
    virtual bool HasSelection() = 0;
    virtual bool Paste(bool instanced, int x, int y) = 0;
    virtual bool PasteAtFreeLocation(bool instanced) = 0;
    virtual bool SelectAll() = 0;
    virtual bool SelectOutputs() = 0;
    virtual bool SelectNone() = 0;
    virtual bool IsSelectionInstanced() = 0;
    virtual bool CanGroup() = 0;
    virtual bool GetTightenState(bool& mostly) = 0;
    virtual bool GetTransparentState(bool& mostly) = 0;
    virtual bool CanAttach() = 0;
    virtual bool CanDetach() = 0;
    virtual void SetTighten(bool on) = 0;
    virtual void SetTransparent(bool on) = 0;
    virtual void ActivateActionTable() = 0;
    virtual void DeactivateActionTable() = 0;
    virtual bool SaveDataViewPreferences() = 0;
    virtual bool AdoptSelectedOutputType(ReferenceTarget* item) = 0;
    virtual bool DoMakeCloneCopy(ReferenceTarget* item, bool flag) = 0;
    virtual bool DoPasteClone(bool flag, int dx, int dy) = 0;

    // ---- clone forwarding ----
    // The operator that holds the clone buffer; null at start.
    static ICVNDataOperator* m_cloneDataOp;
    static bool MakeCloneCopy(ReferenceTarget* item, bool flag);
    static bool PasteClone(bool flag, int dx, int dy);
    // Clears m_cloneDataOp when it is this operator (the operator's
    // destructor runs it through ~ICVNDataOperator as well).
    void ForgetCloneDataOp();

    // Test support: forget the complete set so that it is built anew.
    static void ResetSubOperatorClassSet();

protected:
    char* subOperatorNameFromCompleteSet(int i) const;
    // Drops this operator's class list, to be built again for a changed kind.
    void ForgetSubOperatorClasses() { m_classes.clear(); }

private:
    // The classes this operator offers (class descriptors, in display order).
    std::vector<ClassDesc*> m_classes;
};
