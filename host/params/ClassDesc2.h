// ClassDesc2: a class descriptor that knows its parameter blocks.
//
// Block descriptors add themselves to their class descriptor when they are
// built (static initialisation, descriptor first). The descriptor makes the
// automatic blocks of a new object (MakeAutoParamBlocks: every block flagged
// auto-construct, installed as the declared reference of the object), keeps
// the one block of each class-level descriptor (shared by every object of the
// class, never saved, no rollout), and opens and closes the automatic
// rollouts of an object's auto-UI blocks (BeginEditParams, EndEditParams).
// After a load it gives an object anew, with their defaults, the automatic
// blocks a damaged file lost (SupplyLostParts).
// A host reset leaves class-level blocks as they are: what of them belongs
// to a scene is for their module to clear.
#pragma once

#include "host/object/ClassDesc.h"
#include "host/params/IParamMap2.h"

#include <vector>

class IObjParam;

class ClassDesc2 : public ClassDesc {
public:
    ClassDesc2() = default;
    ~ClassDesc2() override;

    int NumParamBlockDescs() { return static_cast<int>(pbDescs_.size()); }
    ParamBlockDesc2* GetParamBlockDesc(int i);
    ParamBlockDesc2* GetParamBlockDescByID(BlockID id);
    ParamBlockDesc2* GetParamBlockDescByName(const char* name);
    void AddParamBlockDesc(ParamBlockDesc2* pbd);
    void RemoveParamBlockDesc(ParamBlockDesc2* pbd);

    // Makes every auto-construct block of obj with its defaults and installs
    // it as the reference its descriptor names. Class-level blocks are made
    // once, on first need.
    virtual void MakeAutoParamBlocks(ReferenceMaker* obj);
    // After a load: an auto-construct block that the object's reference does
    // not hold as the file gave it (the slot is empty, holds a block of
    // another descriptor, still holds the block the object made when it
    // was created, or holds a block that an object earlier in the file
    // holds in its own block slot) is made anew with its defaults and put
    // in the slot, one line each in `supplied` ("CLASS: its "BLOCK" block
    // was lost ..."), unless both holders' classes share that block among
    // instances (SharesBlockAmongInstances): then both keep it, owned by the
    // first. A block the object keeps alone has it as its owner.
    void SupplyLostParts(ReferenceMaker* obj, std::vector<std::string>& supplied,
                         const std::function<int(ReferenceMaker*)>& loadOrder) override;
    // Whether the program itself may give block `d` of `obj` to instances of
    // the class (two objects holding one block by design, as a paste of
    // instances does). After a load, a block that an object earlier in the
    // file holds is then kept shared, without a word, when the classes of
    // both holders say so; otherwise the later holder gets its own. None in
    // the base.
    virtual bool SharesBlockAmongInstances(ReferenceMaker* obj, ParamBlockDesc2* d) {
        (void)obj, (void)d;
        return false;
    }
    // The slot of an auto-construct block takes only a block of that
    // descriptor: another block (another class's of the same id) is
    // refused, so that SupplyLostParts gives the object its own block back.
    // What is no block is left to the slot's own check.
    bool TakesLoadedReference(ReferenceMaker* obj, int slot, ReferenceTarget* target) override;
    // Whether a block of descriptor `held` may stand in an object's slot
    // for this class's descriptor `own`. Only `own` itself, unless a class
    // whose objects take the blocks of related classes (variants of one
    // object sharing a block's layout) says more.
    virtual bool TakesBlockFor(ParamBlockDesc2* own, ParamBlockDesc2* held) { return held && held == own; }
    // The class-level block of a P_CLASS_PARAMS descriptor (made on first request); null otherwise.
    IParamBlock2* GetClassParamBlock(BlockID id);

    // Opens one rollout per auto-UI block of obj (one per map of a multi-map
    // block) in the command panel, with the template, title and procedure
    // the block descriptor holds at this moment; EndEditParams closes them.
    virtual void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev);
    virtual void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next);
    // The open rollout map of a block descriptor, or null.
    IParamMap2* GetParamMap(ParamBlockDesc2* pbd, MapID id = 0);
    // Shows the current values in every open rollout of the class.
    void InvalidateUI();
    void InvalidateUI(ParamBlockDesc2* pbd, ParamID id = -1, int tabIndex = 0);

private:
    struct OpenMap {
        ReferenceMaker* obj;
        ParamBlockDesc2* pbd;
        IParamMap2* map;
    };
    struct ClassBlock {
        ParamBlockDesc2* pbd;
        IParamBlock2* block;
    };
    std::vector<ParamBlockDesc2*> pbDescs_;
    std::vector<ClassBlock> classBlocks_;
    std::vector<OpenMap> openMaps_;
};
