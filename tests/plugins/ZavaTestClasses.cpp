// The test module: two reference-target classes, a hub and a leaf, that link
// to each other through reference 0, hold a parameter block ("Parameters",
// reference 1, one int "Amount"), keep an undoable value and a text, save
// and load their own chunks, and check the loaded graph from a post-load
// callback. The loader, the reference system, the hold and the object stream
// are all exercised across a real module boundary through it.
#include "tests/plugins/ZavaTestClasses.h"

#include "host/base/Version.h"
#include "host/object/ClassDesc.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/PluginExports.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"

#include <cstring>
#include <string>

namespace {

HINSTANCE moduleHandle = nullptr;

constexpr USHORT kValueChunk = 0x0100;
constexpr USHORT kLabelChunk = 0x0110;
constexpr int kLinkCheckPriority = 7;
constexpr int kLinkRef = 0;
constexpr int kParamsRef = 1;
constexpr BlockID kParamsBlockID = 0;

class TestNode;

class ValueRestore : public RestoreObj {
public:
    ValueRestore(TestNode* node, int before, int after) : node(node), before(before), after(after) {}
    void Restore(int) override;
    void Redo() override;
    TSTR Description() override { return TSTR("Test value"); }

private:
    TestNode* node;
    int before, after;
};

class LinkCheck : public PostLoadCallback {
public:
    explicit LinkCheck(TestNode* node) : node(node) {}
    void proc(ILoad*) override;
    int Priority() override { return kLinkCheckPriority; }

private:
    TestNode* node;
};

class TestNode : public ZavaTestNode {
public:
    // A new node gets its block from the descriptor; a node about to be loaded
    // gets it from the stream.
    TestNode(ClassDesc2* desc, bool loading) : desc(desc) {
        if (!loading) desc->MakeAutoParamBlocks(this);
    }

    Class_ID ClassID() override { return desc->ClassID(); }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = desc->ClassName(); }

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override {
        if (i == kLinkRef) return link;
        return i == kParamsRef ? pblock : nullptr;
    }
    void SetReference(int i, RefTargetHandle target) override {
        if (i == kLinkRef) link = target;
        if (i == kParamsRef) pblock = dynamic_cast<IParamBlock2*>(target);
    }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
    IParamBlock2* GetParams() override { return pblock; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }

    int GetValue() override { return value; }
    void SetValue(int v) override {
        if (v == value) return;
        if (theHold.Holding()) theHold.Put(new ValueRestore(this, value, v));
        value = v;
        NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    void StoreValue(int v) { value = v; }
    const char* GetLabel() override { return label.c_str(); }
    void SetLabel(const char* text) override { label = text ? text : ""; }
    ZavaTestNode* GetLink() override { return dynamic_cast<ZavaTestNode*>(link); }
    bool SetLink(ZavaTestNode* node) override { return ReplaceReference(0, node) != REF_FAIL; }
    int LinkValueAfterLoad() override { return linkValueAfterLoad; }
    void CheckLink() {
        ZavaTestNode* l = GetLink();
        linkValueAfterLoad = l ? l->GetValue() : -1;
    }

    IOResult Save(ISave* isave) override {
        ULONG written = 0;
        isave->BeginChunk(kValueChunk);
        IOResult r = isave->Write(&value, sizeof value, &written);
        isave->EndChunk();
        if (r != IO_OK) return r;
        isave->BeginChunk(kLabelChunk);
        r = isave->WriteWString(label.c_str());
        isave->EndChunk();
        return r;
    }

    IOResult Load(ILoad* iload) override {
        IOResult r;
        while ((r = iload->OpenChunk()) == IO_OK) {
            switch (iload->CurChunkID()) {
                case kValueChunk: {
                    ULONG n = 0;
                    int v = 0;
                    r = iload->Read(&v, sizeof v, &n);
                    if (r == IO_OK && n != sizeof v) r = IO_ERROR;
                    if (r == IO_OK) value = v;
                    break;
                }
                case kLabelChunk: {
                    char* text = nullptr;
                    r = iload->ReadWStringChunk(&text);
                    if (r == IO_OK) label = text;
                    break;
                }
                default:
                    break;  // chunks of a later version are skipped
            }
            iload->CloseChunk();
            if (r != IO_OK) return r;
        }
        iload->RegisterPostLoadCallback(&linkCheck);
        return r == IO_END ? IO_OK : r;
    }

private:
    ClassDesc2* desc;
    RefTargetHandle link = nullptr;
    IParamBlock2* pblock = nullptr;
    int value = 0;
    std::string label;
    int linkValueAfterLoad = -2;
    LinkCheck linkCheck{this};
};

void ValueRestore::Restore(int) { node->StoreValue(before); }
void ValueRestore::Redo() { node->StoreValue(after); }
void LinkCheck::proc(ILoad*) { node->CheckLink(); }

class TestNodeDesc : public ClassDesc2 {
public:
    TestNodeDesc(Class_ID cid, const char* name, const char* internal) : cid(cid), name(name), internal(internal) {}
    int IsPublic() override { return 1; }
    // A new node starts at 1 through its undoable setter, as objects that seed
    // themselves do; a node about to be loaded gets its value from the stream.
    void* Create(BOOL loading) override {
        auto* node = new TestNode(this, loading != FALSE);
        if (!loading) node->SetValue(1);
        return static_cast<Animatable*>(node);
    }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return cid; }
    const TCHAR* Category() override { return "Zava Tests"; }
    const TCHAR* InternalName() override { return internal; }
    HINSTANCE HInstance() override { return moduleHandle; }
    // Command 1 hands out the class's description text through arg1.
    INT_PTR Execute(int cmd, ULONG_PTR arg1, ULONG_PTR, ULONG_PTR) override {
        if (cmd != 1 || !arg1) return 0;
        *reinterpret_cast<const char**>(arg1) = name;
        return 1;
    }

private:
    Class_ID cid;
    const char* name;
    const char* internal;
};

// Descriptor first, then its block descriptor, as modules build them.
TestNodeDesc hubDesc(kTestHubClassID, "Test Hub", "TestHub");
ParamBlockDesc2 hubParams(kParamsBlockID, "Parameters", 0, &hubDesc, P_AUTO_CONSTRUCT, kParamsRef,     //
                          kTestAmountParam, "Amount", TYPE_INT, P_ANIMATABLE, 0, p_default, 5, p_end,  //
                          p_end);
TestNodeDesc leafDesc(kTestLeafClassID, "Test Leaf", "TestLeaf");
ParamBlockDesc2 leafParams(kParamsBlockID, "Parameters", 0, &leafDesc, P_AUTO_CONSTRUCT, kParamsRef,    //
                           kTestAmountParam, "Amount", TYPE_INT, P_ANIMATABLE, 0, p_default, 5, p_end,  //
                           p_end);

}  // namespace

ZAVA_PLUGIN_EXPORT const TCHAR* LibDescription() { return "Zava test classes (hub and leaf)"; }
ZAVA_PLUGIN_EXPORT int LibNumberClasses() { return 2; }
ZAVA_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
    switch (i) {
        case 0:
            return &hubDesc;
        case 1:
            return &leafDesc;
        default:
            return nullptr;
    }
}
ZAVA_PLUGIN_EXPORT ULONG LibVersion() { return kHostPluginApiVersion; }
ZAVA_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) moduleHandle = h;
    return TRUE;
}
