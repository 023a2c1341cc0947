// Output channels kept between steps. An item that makes a new channel for
// its output at every step (a Function's result, an input's view of a
// container channel) can hand the channel it made in the step before, once
// the step releases it and nobody else holds it, to its spares, and fill it
// again in the next step instead of making a new one: a steady step then
// allocates nothing, and the channel's values keep their storage.
//
// Two spares per container: the output the step before made is often still
// read through a shared value buffer (an Output Standard hands it to the
// container's channel), so the item alternates between that buffer and the
// one of two steps ago, which nobody reads any more.
//
// The item asks for channels through NewStepChannel while a SpareChannelScope
// of its spares is open (the item's evaluation for one container); outside
// any scope it makes a new channel. Only channels handed out through the
// scope are kept again, so a channel the item passes on from elsewhere is
// never taken for its own.
#pragma once

#include "host/base/ClassID.h"

class IObject;

class OutputChannelSpares {
public:
    static constexpr int kKept = 2;
    // Channels of more particles than this are never kept.
    static constexpr int kKeptCountLimit = 65536;

    OutputChannelSpares() = default;
    ~OutputChannelSpares() { Clear(); }
    OutputChannelSpares(const OutputChannelSpares&) = delete;
    OutputChannelSpares& operator=(const OutputChannelSpares&) = delete;

    // Takes over the one reference of a channel this item alone holds, when
    // it was handed out through these spares and holds at most
    // kKeptCountLimit particles; answers false (and leaves the channel to the
    // caller) otherwise. The oldest spare goes when full.
    bool Keep(IObject* channel);
    // The oldest spare of the channel class (its reference handed over) once
    // both spares are kept, or a new channel of the class; null when the
    // host makes none.
    IObject* Make(Class_ID channelClass);
    // Whether the channel was handed out through these spares and not kept since.
    bool WasIssued(const IObject* channel) const;
    // Releases every spare.
    void Clear();

private:
    void Issued(IObject* channel);

    IObject* kept_[kKept] = {};  // oldest first
    // The channels handed out lately (a step hands out one per output).
    static constexpr int kIssued = 4;
    IObject* issued_[kIssued] = {};
    int nextIssued_ = 0;
};

// While it lives, NewStepChannel takes from the given spares (null: makes new
// channels); scopes nest, so an upstream item's evaluation inside the
// downstream one's uses its own spares.
class SpareChannelScope {
public:
    explicit SpareChannelScope(OutputChannelSpares* spares);
    ~SpareChannelScope();
    SpareChannelScope(const SpareChannelScope&) = delete;
    SpareChannelScope& operator=(const SpareChannelScope&) = delete;

private:
    OutputChannelSpares* outer_;
};

// A channel of the class for the output of the item evaluating now: a spare
// of its own when one is kept, else a new one. The caller sets its count and
// values in full, as for a new channel.
IObject* NewStepChannel(Class_ID channelClass);

// Lets go of the values a host value channel holds or shares with another
// channel: it holds one global default value after, and keeps a buffer of
// its own for later values. Other channels are left as they are.
void DropChannelValues(IObject* channel);
