// The proxy particle lookup (see the header): inputs, systems in use, the
// scene walk over each system's particle groups, and the matching.
#include "suboperators/inputs/ProxyParticleLookup.h"

#include "core/CVNChannelInterfaces.h"
#include "core/CompoundIndex.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNGlobalData.h"
#include "core/ICVNSubOperator.h"
#include "host/base/Tab.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {
namespace {

// The Int data of the item wired into a socket; null when nothing is wired,
// it is no sub-operator, gives no data, or the data is not Int.
const IParticleChannelIntR* ReadIntInput(ReferenceTarget* item, IObject* container, ICVNGlobalData* globals) {
    // A null source short-circuits to null data, and callers treat a null result as a needed input
    // that is missing, ending the lookup with false.
    ICVNSubOperator* source = GetSubOperatorInterface(item);
    IObject* data = source ? source->GetData(container, globals) : nullptr;
    return data ? dynamic_cast<IParticleChannelIntR*>(data->GetInterface(ParticleReadID(kIntChannelWord))) : nullptr;
}

// The container of a group node when it qualifies for the scan, with its
// custom channel and its IDs; false to skip the group.
struct GroupData {
    IObject* channel = nullptr;
    const IParticleChannelIDR* ids = nullptr;
    int count = 0;
};
// Runs its tests in order and fills data as it goes. A false return can leave channel set while
// ids is still null, so the caller must ignore data unless the result is true.
bool QualifyGroup(INode* node, Interface_ID readID, GroupData& data) {
    if (!node || !node->GetObjectRef()) return false;
    IParticleGroup* group = GetParticleGroupInterface(node);
    IObject* container = group ? group->GetParticleContainer() : nullptr;
    if (!container) return false;
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    if (!cc || !amount || amount->Count() == 0) return false;
    // No owner and no creator: a channel of any creator action is found, so
    // a local-scope channel of another event is read as well.
    data.channel = cc->GetPrivateInterface(readID, nullptr, nullptr);
    // A group without the custom channel is left out entirely, so its particles can't replace a
    // match found in an earlier group.
    if (!data.channel) return false;
    data.ids = dynamic_cast<IParticleChannelIDR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_ID)));
    if (!data.ids) return false;
    data.count = amount->Count();
    return true;
}

// Scans every qualifying group of the list into the matcher.
void ScanGroups(const Tab<INode*>& groups, Interface_ID readID, BirthIndexMatcher& matcher) {
    // List order decides ties, because each Scan overwrites places found before. If birth index 7
    // sits at index 3 of the first group and index 1 of the third, Find(7) gives the third group's
    // channel and index 1.
    for (int g = 0; g < groups.Count(); ++g) {
        // A fresh GroupData for each group keeps pointers of the previous one from leaking into
        // this one.
        GroupData data;
        if (!QualifyGroup(groups[g], readID, data)) continue;
        matcher.Scan(
            data.count, [&](int p) { return data.ids->GetParticleBorn(p); }, data.channel);
    }
}

TimeValue StepEnd(ICVNGlobalData* globals) { return globals ? TimeValue(globals->GetTimeEnd()) : TimeValue(0); }

// Works in three passes over one matcher: want the I2 values, scan the own system's groups, then
// read the places back. I2 is required here whatever useI2 says. The caller must have sized
// matches to r.count, and particles the filter rejects keep their null channel.
bool OwnSystemLookup(const ProxyLookupRequest& r, std::vector<ProxyMatch>& matches) {
    const IParticleChannelIntR* ids = ReadIntInput(r.i2, r.container, r.globals);
    if (!ids) return false;
    BirthIndexMatcher matcher;
    // Wanting must come before scanning, since Scan drops birth indices that have no entry yet.
    // Two particles with the same ID share one entry and later get the same match.
    for (int i = 0; i < r.count; ++i)
        if (r.filter.Passes(i)) matcher.Want(ids->GetValue(i));
    Tab<INode*> groups;
    INode* own = r.globals ? r.globals->GetSystemNode(r.container) : nullptr;
    // No update to the step's end is requested on this path; the groups are read as they stand.
    CollectParticleGroups(GetCOREInterface()->GetRootNode(), groups, own);
    ScanGroups(groups, r.readID, matcher);
    for (int i = 0; i < r.count; ++i)
        if (r.filter.Passes(i)) matches[size_t(i)] = matcher.Find(ids->GetValue(i));
    return true;
}

}  // namespace

// Without a data exposure interface the result is an empty list with systemListMode false, which
// RunProxyParticleLookup turns into a false return.
ProxySystems CollectProxySystems(ReferenceTarget* o1, TimeValue t) {
    ProxySystems proxies;
    ICVNDataExposure* exposure = GetDataExposureInterface(o1);
    if (!exposure) return proxies;
    Tab<INode*> nodes;
    exposure->GetNodeList(nodes, t);
    exposure->UpdateShowData(t);
    // Other nodes are dropped, so a system's number counts particle systems only. A node list of
    // mesh, A, B gives A number 0 and B number 1.
    for (int k = 0; k < nodes.Count(); ++k)
        if (PFSystemFromNode(nodes[k])) proxies.systems.push_back(nodes[k]);
    proxies.systemListMode = exposure->IsSystemListMode();
    return proxies;
}

void BringGroupsToTime(const Tab<INode*>& groups, INode* own, TimeValue t) {
    // The message carries the address of this local instead of the time itself, so a receiver may
    // use the pointer only while the notification runs.
    TimeValue at = t;
    for (int g = 0; g < groups.Count(); ++g) {
        INode* node = groups[g];
        if (!node || !node->GetObjectRef()) continue;
        IParticleGroup* group = GetParticleGroupInterface(node);
        if (!group || group->GetParticleSystem() == own) continue;
        node->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&at), kMsgPFUpdateToTime);
    }
}

// Applies the same tests as QualifyGroup except for the custom channel, so a reader of an entry
// must still check that the channel it wants exists in that container.
std::vector<ProxyEntry> CollectProxyEntries(const ProxySystems& proxies, INode* own, TimeValue t) {
    INode* root = GetCOREInterface()->GetRootNode();
    std::vector<Tab<INode*>> groups(proxies.systems.size());
    for (size_t s = 0; s < proxies.systems.size(); ++s) {
        CollectParticleGroups(root, groups[s], proxies.systems[s]);
        if (!proxies.systemListMode) BringGroupsToTime(groups[s], own, t);
    }
    std::vector<ProxyEntry> entries;
    for (size_t s = 0; s < groups.size(); ++s) {
        for (int g = 0; g < groups[s].Count(); ++g) {
            INode* node = groups[s][g];
            IParticleGroup* group = node && node->GetObjectRef() ? GetParticleGroupInterface(node) : nullptr;
            IObject* container = group ? group->GetParticleContainer() : nullptr;
            if (!container || !container->GetInterface(CHANNELCONTAINER_INTERFACE)) continue;
            auto* amount =
                static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
            if (!amount || amount->Count() == 0) continue;
            if (!container->GetInterface(ParticleReadID(PARTICLECHANNEL_ID))) continue;
            // The system number is the position in proxies.systems and doesn't shift when groups
            // are skipped. A system with no qualifying group simply has no entry.
            entries.push_back(ProxyEntry{container, amount->Count(), static_cast<int>(s)});
        }
    }
    return entries;
}

// Resolves a system number and a lookup ID for each particle that passes the filter, then handles
// one system at a time with a shared matcher. Only the first system is used when i3Usage is 0.
bool RunProxyParticleLookup(const ProxyLookupRequest& r, std::vector<ProxyMatch>& matches) {
    // Sized before the first return, so even a false result leaves one no-match entry per
    // particle. The test keeps a negative count from turning into a huge size.
    matches.assign(size_t(r.count > 0 ? r.count : 0), ProxyMatch());
    if (!r.container || r.count < 1) return false;
    if (!r.useProxyParticles) return OwnSystemLookup(r, matches);

    // 1, 2: the proxy systems that O1 lists.
    const TimeValue t = StepEnd(r.globals);
    ProxySystems proxies = CollectProxySystems(r.o1, t);
    // This is a reference, so the erase below shortens proxies.systems itself.
    std::vector<INode*>& systems = proxies.systems;
    // The erase from begin() + 1 and the write to inUse[0] below both rely on the list not being
    // empty.
    if (systems.empty()) return false;
    const bool dependentList = proxies.systemListMode;

    // 3, 4: lookup system s(i) and lookup ID k(i) of the particles that take part.
    std::vector<int> system(size_t(r.count), 0), lookup(size_t(r.count), 0);
    if (r.i3Usage == 0) {
        systems.erase(systems.begin() + 1, systems.end());  // only the first system is looked up
    } else {
        const IParticleChannelIntR* i3 = ReadIntInput(r.i3, r.container, r.globals);
        if (!i3) return false;
        for (int i = 0; i < r.count; ++i) {
            if (!r.filter.Passes(i)) continue;
            if (r.i3Usage == 2) {
                // One I3 value supplies both numbers here, the object as system and the face as
                // lookup ID, which is why I2 is not read for this usage.
                int face = -1, object = -1;
                FaceObjectIndexFromCompoundIndex(i3->GetValue(i), face, object);
                system[size_t(i)] = object;
                lookup[size_t(i)] = face;
            } else {
                // The value is stored unchecked; the range test comes where the systems in use are
                // marked.
                system[size_t(i)] = i3->GetValue(i);
            }
        }
    }
    if (r.i3Usage != 2) {
        if (r.useI2) {
            const IParticleChannelIntR* i2 = ReadIntInput(r.i2, r.container, r.globals);
            if (!i2) return false;
            for (int i = 0; i < r.count; ++i)
                if (r.filter.Passes(i)) lookup[size_t(i)] = i2->GetValue(i);
        } else {
            auto* ids =
                dynamic_cast<IParticleChannelIDR*>(r.container->GetInterface(ParticleReadID(PARTICLECHANNEL_ID)));
            if (!ids) return false;
            for (int i = 0; i < r.count; ++i)
                if (r.filter.Passes(i)) lookup[size_t(i)] = ids->GetParticleBorn(i);
        }
    }

    // 5: systems in use.
    const int numSystems = static_cast<int>(systems.size());
    // Marks the systems that some particle asks for, so the others are neither walked nor updated.
    std::vector<char> inUse(systems.size(), 0);
    if (r.i3Usage == 0) {
        inUse[0] = 1;
    } else {
        for (int i = 0; i < r.count; ++i) {
            const int s = system[size_t(i)];
            // An out-of-range number is not an error. With three systems, a particle asking for
            // system 5 marks nothing and keeps its null channel.
            if (r.filter.Passes(i) && s >= 0 && s < numSystems) inUse[size_t(s)] = 1;
        }
    }

    // 6: each system in use, in list order.
    INode* own = r.globals ? r.globals->GetSystemNode(r.container) : nullptr;
    BirthIndexMatcher matcher;
    for (int j = 0; j < numSystems; ++j) {
        if (!inUse[size_t(j)]) continue;
        Tab<INode*> groups;
        CollectParticleGroups(GetCOREInterface()->GetRootNode(), groups, systems[size_t(j)]);
        if (groups.Count() == 0) continue;
        // Must precede ScanGroups, which takes counts and IDs from the containers as they are at
        // that moment.
        if (!dependentList) BringGroupsToTime(groups, own, t);
        // Without this, an ID found in an earlier system but absent from this one would still
        // return the earlier system's place, because Want leaves an existing entry alone.
        matcher.Clear();
        for (int i = 0; i < r.count; ++i)
            if (r.filter.Passes(i) && system[size_t(i)] == j) matcher.Want(lookup[size_t(i)]);
        ScanGroups(groups, r.readID, matcher);
        // The system test limits the writes to particles of system j, so matches from the other
        // systems stay intact.
        for (int i = 0; i < r.count; ++i)
            if (r.filter.Passes(i) && system[size_t(i)] == j) matches[size_t(i)] = matcher.Find(lookup[size_t(i)]);
    }
    // True doesn't promise a match for every particle; a null channel marks those that found none.
    return true;
}

}  // namespace SubOperators
