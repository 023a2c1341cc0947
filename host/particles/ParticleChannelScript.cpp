// The host's script interfaces of channels: the descriptors of "channel",
// "amountRead" and "amountWrite" that the host's channel classes publish, and
// the standard dispatch that every channel class (the host's and those of
// modules) uses for them.
#include "host/particles/ParticleChannel.h"

#include "host/scene/INode.h"
#include "host/scene/Object.h"

namespace {

// Built on the first call and kept for the rest of the run. The leading number of each entry is
// the function id that _dispatch_fn switches on, so an entry, its case there and its place in
// kArgs must change together.
FPInterfaceDesc& ChannelDesc() {
    static FPInterfaceDesc desc(PARTICLECHANNEL_INTERFACE, "channel", 0, nullptr, FP_MIXIN,
                                {
                                    {0, "clone", TYPE_IOBJECT, {}},
                                    {1, "isSimilarChannel", TYPE_BOOL, {{"channel", TYPE_IOBJECT}}},
                                    {2, "isTransferable", TYPE_BOOL, {}},
                                    {3, "setTransferable", TYPE_VOID, {{"status", TYPE_BOOL}}},
                                    {4, "isPrivateChannel", TYPE_BOOL, {}},
                                    {5, "getPrivateOwner", TYPE_OBJECT, {}},
                                    {6, "setPrivateOwner", TYPE_VOID, {{"action", TYPE_OBJECT}}},
                                    {7, "getCreatorAction", TYPE_INODE, {}},
                                    {8, "setCreatorAction", TYPE_VOID, {{"action", TYPE_INODE}}},
                                    {9, "getReadID_PartA", TYPE_DWORD, {}},
                                    {10, "getReadID_PartB", TYPE_DWORD, {}},
                                    {11, "getWriteID_PartA", TYPE_DWORD, {}},
                                    {12, "getWriteID_PartB", TYPE_DWORD, {}},
                                    {13, "setReadID", TYPE_VOID, {{"partA", TYPE_DWORD}, {"partB", TYPE_DWORD}}},
                                    {14, "setWriteID", TYPE_VOID, {{"partA", TYPE_DWORD}, {"partB", TYPE_DWORD}}},
                                });
    return desc;
}

FPInterfaceDesc& AmountReadDesc() {
    static FPInterfaceDesc desc(PARTICLECHANNELAMOUNTR_INTERFACE, "amountRead", 0, nullptr, FP_MIXIN,
                                {{0, "count", TYPE_INT, {}}});
    return desc;
}

// The script name "delete" appears twice: id 2 takes a first index and an amount, id 3 takes a bit
// array. Dispatch tells them apart by id alone, so the two ids must not be swapped.
FPInterfaceDesc& AmountWriteDesc() {
    static FPInterfaceDesc desc(PARTICLECHANNELAMOUNTW_INTERFACE, "amountWrite", 0, nullptr, FP_MIXIN,
                                {
                                    {0, "zeroCount", TYPE_VOID, {}},
                                    {1, "setCount", TYPE_BOOL, {{"amount", TYPE_INT}}},
                                    {2, "delete", TYPE_INT, {{"firstIndex", TYPE_INT}, {"amount", TYPE_INT}}},
                                    {3, "delete", TYPE_INT, {{"toDelete", TYPE_BITARRAY_BR}}},
                                    {4, "split", TYPE_IOBJECT, {{"toSplit", TYPE_BITARRAY_BR}}},
                                    {5, "spawn", TYPE_BOOL, {{"toSpawn", TYPE_INT_TAB_BR}}},
                                    {6, "appendNum", TYPE_BOOL, {{"amount", TYPE_INT}}},
                                    {7, "append", TYPE_BOOL, {{"channel", TYPE_IOBJECT}}},
                                });
    return desc;
}

// Gives null for an id that is not one of the three host interfaces, which the GetDescByID methods
// below take as the signal to ask their base class.
FPInterfaceDesc* HostDesc(Interface_ID id) {
    if (id == PARTICLECHANNEL_INTERFACE) return &ChannelDesc();
    if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return &AmountReadDesc();
    if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return &AmountWriteDesc();
    return nullptr;
}

FPValue ObjectValue(IObject* object) { return FPValue::Pointer(TYPE_IOBJECT, object); }

// The argument checks of Invoke have run; a direct call with too few
// arguments is refused here as well.

}  // namespace

// Each of the three amount and channel interfaces answers for all three host ids, so a channel
// class that inherits them all gives the same descriptor whichever base is asked.
FPInterfaceDesc* IParticleChannel::GetDescByID(Interface_ID id) {
    FPInterfaceDesc* desc = HostDesc(id);
    return desc ? desc : FPMixinInterface::GetDescByID(id);
}
FPInterfaceDesc* IParticleChannelAmountR::GetDescByID(Interface_ID id) {
    FPInterfaceDesc* desc = HostDesc(id);
    return desc ? desc : FPMixinInterface::GetDescByID(id);
}
FPInterfaceDesc* IParticleChannelAmountW::GetDescByID(Interface_ID id) {
    FPInterfaceDesc* desc = HostDesc(id);
    return desc ? desc : FPMixinInterface::GetDescByID(id);
}

// Runs one script call on the channel. Functions declared TYPE_VOID leave result untouched; the
// others overwrite it.
FPStatus IParticleChannel::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
    // Arguments needed by each function, indexed by fid: entry 13 is 2, because setReadID takes
    // both halves of an id.
    static const int kArgs[] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 2, 2};
    // Has to come before kArgs[fid] is read, since an id outside 0..14 would index past the table.
    if (fid < 0 || fid > 14) return FPS_NO_SUCH_FUNCTION;
    if (!HasParams(p, kArgs[fid])) return FPS_FAIL;
    switch (fid) {
        case 0:
            // The script value carries the very pointer that Clone returned; nothing here releases
            // the object.
            result = ObjectValue(Clone());
            break;
        case 1:
            // A null channel argument needs no check here, because IsSimilarChannel answers false
            // for it.
            result = FPValue::Bool(IsSimilarChannel((*p)[0].iobj));
            break;
        case 2:
            result = FPValue::Bool(IsTransferable());
            break;
        case 3:
            SetTransferable((*p)[0].AsBool());
            break;
        case 4:
            result = FPValue::Bool(IsPrivateChannel());
            break;
        case 5:
            result = FPValue::RefTarg(GetPrivateOwner());
            break;
        case 6:
            // The argument arrives as a more general reference, so the cast is checked at run
            // time: anything that is not an Object reaches SetPrivateOwner as null.
            SetPrivateOwner(dynamic_cast<Object*>((*p)[0].r));
            break;
        case 7:
            result = FPValue::Node(GetCreatorAction());
            break;
        case 8:
            SetCreatorAction((*p)[0].n);
            break;
        case 9:
            // An interface id is two words and a script result holds one value, so reading an id
            // takes two calls, one for each part.
            result = FPValue::Word(GetReadID().PartA());
            break;
        case 10:
            result = FPValue::Word(GetReadID().PartB());
            break;
        case 11:
            result = FPValue::Word(GetWriteID().PartA());
            break;
        case 12:
            result = FPValue::Word(GetWriteID().PartB());
            break;
        case 13:
            // Both halves are set in one call, so the channel never carries an id made of one new
            // and one old part.
            SetReadID(Interface_ID((*p)[0].d, (*p)[1].d));
            break;
        case 14:
            SetWriteID(Interface_ID((*p)[0].d, (*p)[1].d));
            break;
    }
    return FPS_OK;
}

// The parameters are ignored because count, the only function, takes none.
FPStatus IParticleChannelAmountR::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams*) {
    if (fid != 0) return FPS_NO_SUCH_FUNCTION;
    result = FPValue::Int(Count());
    return FPS_OK;
}

// Maps script calls to the amount operations, which the concrete channel class implements. Boolean
// and integer answers are passed on as results, so a refused operation still returns FPS_OK with a
// false result; FPS_FAIL means that the arguments were unusable.
FPStatus IParticleChannelAmountW::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
    static const int kArgs[] = {0, 1, 2, 1, 1, 1, 1, 1};
    // Guards the lookup in kArgs, which has eight entries for ids 0..7.
    if (fid < 0 || fid > 7) return FPS_NO_SUCH_FUNCTION;
    if (!HasParams(p, kArgs[fid])) return FPS_FAIL;
    switch (fid) {
        case 0:
            ZeroCount();
            break;
        case 1:
            result = FPValue::Bool(SetCount((*p)[0].AsInt()));
            break;
        case 2:
            result = FPValue::Int(Delete((*p)[0].AsInt(), (*p)[1].AsInt()));
            break;
        case 3:
            // The operation takes its bit array by reference, so a null pointer has to be refused
            // before it is dereferenced. The split and spawn cases do the same.
            if (!(*p)[0].bits) return FPS_FAIL;
            result = FPValue::Int(Delete(*(*p)[0].bits));
            break;
        case 4:
            if (!(*p)[0].bits) return FPS_FAIL;
            // Split answers a new channel object holding the marked particles, and the script
            // receives that pointer.
            result = ObjectValue(Split(*(*p)[0].bits));
            break;
        case 5:
            if (!(*p)[0].i_tab) return FPS_FAIL;
            result = FPValue::Bool(Spawn(*(*p)[0].i_tab));
            break;
        case 6:
            result = FPValue::Bool(AppendNum((*p)[0].AsInt()));
            break;
        case 7:
            // The pointer is passed on unchecked. The value channels test it with dynamic_cast, so
            // null or a channel of another class makes Append answer false.
            result = FPValue::Bool(Append((*p)[0].iobj));
            break;
    }
    return FPS_OK;
}
