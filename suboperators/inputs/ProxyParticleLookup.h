// The proxy particle lookup: for each own particle, the particle of a chosen
// particle system (the own one, or a proxy system listed by the item on
// socket O1) whose birth index equals the own particle's lookup ID.
//
// Two layers. BirthIndexMatcher is the matching alone: it is told which
// birth indices are wanted, is shown the birth indices of one container after
// another, and remembers for each wanted index the last place it was seen
// (later containers win, and within one container the higher index). The
// lookup itself gathers the inputs (lookup systems and IDs from sockets I2 and
// I3, the system list from O1), walks each system's particle groups through
// the scene, and feeds their containers to a matcher. Nothing is kept between
// calls.
#pragma once

#include <span>
#include <unordered_map>
#include <vector>

#include "host/base/ClassID.h"
#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "suboperators/inputs/InputStandardEvaluation.h"

class IObject;
class INode;
class ReferenceTarget;
class ICVNGlobalData;

namespace SubOperators {

// Where an own particle reads: a channel object of some container (borrowed
// from the host for the call) and the particle's index in it. A null channel
// is no match.
struct ProxyMatch {
    IObject* channel = nullptr;
    int index = 0;
};

class BirthIndexMatcher {
public:
    void Clear() { places_.clear(); }
    void Want(int birthIndex) { places_.try_emplace(birthIndex); }
    // Shows one container: its particles' birth indices in index order and
    // the channel object the matches will read.
    template <class BirthOf>
    void Scan(int count, BirthOf birthOf, IObject* channel) {
        for (int p = 0; p < count; ++p) {
            auto found = places_.find(birthOf(p));
            if (found != places_.end()) found->second = ProxyMatch{channel, p};
        }
    }
    // The last place the index was seen; no match when it was not wanted or
    // never seen.
    ProxyMatch Find(int birthIndex) const {
        auto found = places_.find(birthIndex);
        return found == places_.end() ? ProxyMatch() : found->second;
    }

private:
    std::unordered_map<int, ProxyMatch> places_;
};

// What the lookup needs of the calling item.
struct ProxyLookupRequest {
    IObject* container = nullptr;
    ICVNGlobalData* globals = nullptr;
    int count = 0;
    ParticleFilter filter;
    // The read interface of the custom channel to find in each container.
    Interface_ID readID;
    bool useProxyParticles = false;
    bool useI2 = false;
    int i3Usage = 0;
    ReferenceTarget* o1 = nullptr;
    ReferenceTarget* i2 = nullptr;
    ReferenceTarget* i3 = nullptr;
};

// The proxy systems an item on socket O1 names: the particle-system nodes of
// its node list (read at t, after which its Show Data follows t), in list
// order, and whether it lists the systems by handle (the systems its own
// system depends on, which the host brings up to date itself).
struct ProxySystems {
    std::vector<INode*> systems;
    bool systemListMode = false;
};
ProxySystems CollectProxySystems(ReferenceTarget* o1, TimeValue t);

// One entry of the proxy container list: a particle group's container (the
// host's, borrowed for the call), its particle count, and the index of its
// system in the proxy system list.
struct ProxyEntry {
    IObject* container = nullptr;
    int count = 0;
    int system = 0;
};

// The proxy container list of the systems: every particle group of each
// system (in the scene's depth-first order, the systems in list order) whose
// container has particles and IDs. Outside system-list mode, every group of
// another system than `own` is first brought up to t; all of them are
// brought up before any container is taken, so no container taken here can
// change under a later update.
std::vector<ProxyEntry> CollectProxyEntries(const ProxySystems& proxies, INode* own, TimeValue t);

// Asks every particle group of the list that belongs to another system than
// `own` to bring itself up to t, so its container is read at the step's end.
void BringGroupsToTime(const Tab<INode*>& groups, INode* own, TimeValue t);

// Fills one match per own particle. False when the call ends valid without
// output: no particle system from O1, a needed input (I2, I3) without Int
// data, or no ID channel when the own birth indices are the lookup IDs.
bool RunProxyParticleLookup(const ProxyLookupRequest& request, std::vector<ProxyMatch>& matches);

}  // namespace SubOperators
