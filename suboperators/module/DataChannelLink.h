// A link from a sub-operator to the item that creates a custom data channel
// (an Output New): the reference parameter that holds the creator and the
// integer parameter (at a tab index) that keeps the creator's data handle.
//
// The reference is what the computation follows; the handle is what lets the
// data operator find the creator again when the reference is gone (after a
// load, merge or paste it matches handles through the ICVNDataExposure link
// calls, which each linking class answers with these operations). So the
// handle outlives the reference: clearing a link to a creator outside the
// item's own data operator keeps the handle.
#pragma once

#include "host/base/Strings.h"
#include "host/params/IParamBlock2.h"

class ReferenceTarget;

namespace SubOperators {

struct DataChannelLink {
    IParamBlock2* block = nullptr;
    ParamID creator = -1;
    ParamID handle = -1;
    int handleIndex = 0;

    // The linked creator; null without a block.
    ReferenceTarget* Creator() const;
    // The kept data handle; 0 without a block.
    int Handle() const;
    // Drops the reference to a creator that the item's data operator does
    // not hold (asked through the item's dependents); the handle stays.
    void ClearIfExternal(ReferenceTarget& item) const;
    // A null creator clears the reference; a creator is taken only while
    // none is linked.
    void Set(ReferenceTarget* creator) const;
    // True when nothing is linked or the linked creator's handle is the kept
    // one; creatorHandle receives the creator's handle when one is linked.
    bool IsValid(int& creatorHandle) const;
    // A creator replaces the reference; without one, the kept handle is
    // brought in step with the linked creator's (0 when none).
    void Update(ReferenceTarget* creator) const;
    // Links a creator that defines a channel and has a data handle: handle
    // and reference in one undo step (opened here unless one is open) named
    // undoText. False, changing nothing, for any other item.
    bool LinkTo(ReferenceTarget* creator, const char* undoText) const;
};

// The name a link shows (on its button and as the item's box text): the
// linked item's Data View name, or "None".
CStr LinkedItemName(ReferenceTarget* item);

// The data operator's link calls for a sub-operator with one link (link 0),
// answered from the class's ChannelLink; any other link index is left alone.
template <class Base>
class WithDataChannelLink : public Base {
public:
    using Base::Base;
    void ClearExternalLinks() override { ChannelLink().ClearIfExternal(*this); }
    int GetLinkedDataHandle(int link) override { return link == 0 ? ChannelLink().Handle() : 0; }
    void SetDataChannelLink(int link, ReferenceTarget* creator) override {
        if (link == 0) ChannelLink().Set(creator);
    }
    bool IsDataChannelLinkValid(int link, int& creatorHandle) override {
        return link != 0 || ChannelLink().IsValid(creatorHandle);
    }
    void UpdateDataChannelLink(int link, ReferenceTarget* creator) override {
        if (link == 0) ChannelLink().Update(creator);
    }
    ReferenceTarget* GetDataChannelLinkCreator(int link) override {
        return link == 0 ? ChannelLink().Creator() : nullptr;
    }

protected:
    // Where the link lives in the class's "Parameters" block.
    virtual DataChannelLink ChannelLink() const = 0;
};

}  // namespace SubOperators
