// Block bookkeeping of class descriptors: automatic blocks, class-level
// blocks and the automatic rollouts of the command panel.
#include "host/params/ClassDesc2.h"

#include "host/object/ClassDirectory.h"
#include "host/object/ObjectStreamSave.h"

#include <algorithm>

ClassDesc2::~ClassDesc2() {
    std::vector<OpenMap> maps = std::move(openMaps_);
    for (OpenMap& m : maps) DestroyCPParamMap2(m.map);
    std::vector<ClassBlock> blocks = std::move(classBlocks_);
    for (ClassBlock& b : blocks) b.block->DeleteThis();
    for (ParamBlockDesc2* d : pbDescs_) d->cd = nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) {
    return i >= 0 && i < NumParamBlockDescs() ? pbDescs_[static_cast<size_t>(i)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) {
    for (ParamBlockDesc2* d : pbDescs_) {
        if (d->ID == id) return d;
    }
    return nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByName(const char* name) {
    if (!name) return nullptr;
    for (ParamBlockDesc2* d : pbDescs_) {
        if (d->int_name == name) return d;
    }
    return nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
    if (pbd && std::find(pbDescs_.begin(), pbDescs_.end(), pbd) == pbDescs_.end()) pbDescs_.push_back(pbd);
}

void ClassDesc2::RemoveParamBlockDesc(ParamBlockDesc2* pbd) {
    pbDescs_.erase(std::remove(pbDescs_.begin(), pbDescs_.end(), pbd), pbDescs_.end());
}

IParamBlock2* ClassDesc2::GetClassParamBlock(BlockID id) {
    ParamBlockDesc2* d = GetParamBlockDescByID(id);
    if (!d || !d->IsClassParams()) return nullptr;
    for (ClassBlock& b : classBlocks_) {
        if (b.pbd == d) return b.block;
    }
    IParamBlock2* block = CreateParameterBlock2(d, nullptr);
    classBlocks_.push_back({d, block});
    return block;
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* obj) {
    if (!obj) return;
    for (ParamBlockDesc2* d : pbDescs_) {
        if (d->IsClassParams()) {
            GetClassParamBlock(d->ID);
            continue;
        }
        if (!(d->flags & P_AUTO_CONSTRUCT) || d->ref_no < 0) continue;
        IParamBlock2* block = CreateParameterBlock2(d, obj);
        if (obj->ReplaceReference(d->ref_no, block) == REF_FAIL) block->DeleteThis();
    }
}

namespace {

// The blocks an object of the class holds in its own slots, each supplied
// anew when a load loses it.
bool IsSuppliedBlock(const ParamBlockDesc2* d) {
    return !d->IsClassParams() && (d->flags & P_AUTO_CONSTRUCT) && d->ref_no >= 0;
}

}  // namespace

bool ClassDesc2::TakesLoadedReference(ReferenceMaker* obj, int slot, ReferenceTarget* target) {
    (void)obj;
    // What is no block at all is left to the slot's own check, which calls
    // the stream damaged.
    auto* block = dynamic_cast<IParamBlock2*>(target);
    if (!block) return true;
    bool blockSlot = false;
    for (ParamBlockDesc2* d : pbDescs_) {
        if (!IsSuppliedBlock(d) || d->ref_no != slot) continue;
        blockSlot = true;
        if (TakesBlockFor(d, block->GetDesc())) return true;
    }
    return !blockSlot;
}

namespace {

// The first object in the file's order, read before `obj`, that holds
// `block` in one of its own block slots (with that slot's class and
// descriptor), if any. A block belongs to one object: a damaged file that
// names it in the block slots of two leaves it with the first in the file's
// order (the program numbers an object before the blocks it holds); so do
// instances that share it, whose owner is the first.
struct BlockHolder {
    ReferenceMaker* object = nullptr;
    ClassDesc2* cls = nullptr;
    ParamBlockDesc2* desc = nullptr;
};

BlockHolder EarlierHolder(ReferenceMaker* obj, IParamBlock2* block, const std::function<int(ReferenceMaker*)>& loadOrder) {
    const int place = loadOrder(obj);
    BlockHolder first;
    int firstPlace = place;
    for (int i = 0; place >= 0 && i < block->NumDependents(); ++i) {
        ReferenceMaker* other = block->GetDependent(i);
        if (!other || other == obj) continue;
        const int otherPlace = loadOrder(other);
        if (otherPlace < 0 || otherPlace >= firstPlace) continue;
        auto* cd = dynamic_cast<ClassDesc2*>(GetClassDirectory().FindClass(other->SuperClassID(), other->ClassID()));
        for (int k = 0; cd && k < cd->NumParamBlockDescs(); ++k) {
            ParamBlockDesc2* d = cd->GetParamBlockDesc(k);
            if (!IsSuppliedBlock(d) || d->ref_no >= other->NumRefs()) continue;
            if (other->GetReference(d->ref_no) == block && cd->TakesBlockFor(d, block->GetDesc())) {
                first = {other, cd, d};
                firstPlace = otherPlace;
                break;
            }
        }
    }
    return first;
}

}  // namespace

void ClassDesc2::SupplyLostParts(ReferenceMaker* obj, std::vector<std::string>& supplied,
                                 const std::function<int(ReferenceMaker*)>& loadOrder) {
    if (!obj) return;
    auto fromFile = [&loadOrder](ReferenceMaker* part) { return !loadOrder || loadOrder(part) >= 0; };
    for (ParamBlockDesc2* d : pbDescs_) {
        if (!IsSuppliedBlock(d) || d->ref_no >= obj->NumRefs()) continue;
        // The block must be of this very descriptor: another class's block
        // of the same id would run the object with that class's settings.
        // It must also be the file's: a class that makes its blocks when an
        // object is created for a load keeps that block where the loader
        // refused the file's (or the file named none), and would run with
        // its defaults without a word. And it must be this object's alone,
        // unless the program shares it among instances: held by two objects
        // otherwise, an edit of one would change the other, and deleting one
        // would leave the other a block whose owner is gone.
        auto* held = dynamic_cast<IParamBlock2*>(obj->GetReference(d->ref_no));
        std::string why = "the file's reference list names no block of its class there";
        if (held && fromFile(held) && TakesBlockFor(d, held->GetDesc())) {
            const BlockHolder earlier = loadOrder ? EarlierHolder(obj, held, loadOrder) : BlockHolder{};
            if (!earlier.object) {
                // The first object to reference a loaded block became its
                // owner, which in a damaged file may be a later holder.
                if (held->GetOwner() != obj) held->SetOwner(obj);
                continue;
            }
            // Instances the program made share the block by design: both
            // keep it, and the first stays its owner.
            if (SharesBlockAmongInstances(obj, d) &&
                earlier.cls->SharesBlockAmongInstances(earlier.object, earlier.desc)) {
                if (held->GetOwner() != earlier.object) held->SetOwner(earlier.object);
                continue;
            }
            why = "the file names there the block of " + ObjectNameForUser(earlier.object) + ", which keeps it";
        }
        // What the slot held instead (another block, one of no known class)
        // is let go; the loader deletes loaded objects nothing holds, the
        // block the object made itself goes here.
        ReferenceTarget* old = obj->GetReference(d->ref_no);
        const BOOL deleteOld = old && loadOrder && !fromFile(old) ? TRUE : FALSE;
        IParamBlock2* block = CreateParameterBlock2(d, obj);
        if (obj->ReplaceReference(d->ref_no, block, deleteOld) == REF_FAIL) {
            block->DeleteThis();
            continue;
        }
        if (obj->GetReference(d->ref_no) != block) {
            obj->ReplaceReference(d->ref_no, nullptr, TRUE);
            continue;
        }
        supplied.push_back(ObjectNameForUser(obj) + ": its \"" + d->int_name + "\" block was lost (" + why + ")");
    }
}

void ClassDesc2::BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev) {
    (void)flags;
    (void)prev;
    if (!obj) return;
    for (ParamBlockDesc2* d : pbDescs_) {
        if (!(d->flags & P_AUTO_UI) || d->IsClassParams()) continue;
        IParamBlock2* pb = obj->GetParamBlockByID(d->ID);
        if (!pb) continue;
        std::vector<ParamMapSpec> specs = d->map_specs;
        if (!(d->flags & P_MULTIMAP) || specs.empty()) {
            specs = {ParamMapSpec{0, d->dlg_template, d->title, d->rollup_flags, d->dlgProc}};
        }
        for (const ParamMapSpec& s : specs) {
            std::string title = ParamMapString(HInstance(), s.title);
            IParamMap2* map =
                CreateCPParamMap2(static_cast<MapID>(s.map_id), pb, reinterpret_cast<Interface*>(ip), HInstance(),
                                  s.dlg_template, title.c_str(), static_cast<DWORD>(s.rollup_flags), s.dlgProc);
            if (map) openMaps_.push_back({obj, d, map});
        }
    }
}

void ClassDesc2::EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next) {
    (void)ip;
    (void)flags;
    (void)next;
    std::vector<OpenMap> closing;
    for (auto it = openMaps_.begin(); it != openMaps_.end();) {
        if (it->obj == obj) {
            closing.push_back(*it);
            it = openMaps_.erase(it);
        } else {
            ++it;
        }
    }
    for (OpenMap& m : closing) DestroyCPParamMap2(m.map);
}

IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2* pbd, MapID id) {
    for (OpenMap& m : openMaps_) {
        if (m.pbd == pbd && m.map->GetMapID() == id) return m.map;
    }
    return nullptr;
}

void ClassDesc2::InvalidateUI() {
    for (OpenMap& m : openMaps_) m.map->Invalidate();
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd, ParamID id, int tabIndex) {
    for (OpenMap& m : openMaps_) {
        if (m.pbd != pbd) continue;
        if (id < 0) {
            m.map->Invalidate();
        } else {
            m.map->Invalidate(id, tabIndex);
        }
    }
}
