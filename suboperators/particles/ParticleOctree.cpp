// The lazily refined particle octree and its three queries (see the header).
#include "suboperators/particles/ParticleOctree.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "host/particles/ParticleChannels.h"

namespace SubOperators {

// ---- shapes ----

VisionCone::VisionCone(const Point3& apexAt, const Point3& axisDirection, float cos, bool normalize)
    : axis(normalize ? axisDirection.Normalize() : axisDirection),
      apex(apexAt),
      cosine(cos),
      sine(std::sqrt(std::max(0.0f, 1.0f - cos * cos))) {}

bool VisionCone::ContainsPoint(const Point3& p) const { return ((p - apex).Normalize() % axis) > cosine; }

bool VisionCone::MayContainSphere(const SearchSphere& s) const {
    const Point3 toCentre = s.centre - apex;
    const float distance2 = toCentre.LengthSquared();
    if (distance2 < s.squaredRadius) return true;
    const Point3 d = toCentre.Normalize();
    if ((d % axis) > cosine) return true;
    const Point3 side = axis ^ d;
    // d along the axis (or against it) and not inside by the test above:
    // no direction to turn towards; let the node be visited.
    if (side.LengthSquared() == 0.0f) return true;
    const Point3 n = (side ^ axis).Normalize();
    const Point3 e = n * sine + axis * cosine;  // the nearest line of the surface
    const float f = e % d;
    if (f < 0.0f) return false;
    return s.radius > std::sqrt(std::max(0.0f, 1.0f - f * f)) * std::sqrt(distance2);
}

namespace {

inline int OctreeClassify(const Box3& box, const SearchSphere& boxSphere, const SearchSphere& query) {
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float c = query.centre[axis];
        float d = 0.0f;
        if (c < box.pmin[axis])
            d = box.pmin[axis] - c;
        else if (c > box.pmax[axis])
            d = c - box.pmax[axis];
        sum += d * d;
        if (sum >= query.squaredRadius) return 0;
    }
    // Inside needs the query radius above the node's (the distance adds a
    // non-negative amount to it): without that, no square root is taken.
    if (!(query.radius > boxSphere.radius)) return 1;
    return query.radius > (query.centre - boxSphere.centre).Length() + boxSphere.radius ? 2 : 1;
}

// Whether the box lies at or beyond the given squared distance from c: the
// same sum as the classification's, so a box that holds a particle closer
// than that is never taken for beyond.
inline bool OctreeBeyond(const Box3& box, const Point3& c, float squaredDistance) {
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float d = 0.0f;
        if (c[axis] < box.pmin[axis])
            d = box.pmin[axis] - c[axis];
        else if (c[axis] > box.pmax[axis])
            d = c[axis] - box.pmax[axis];
        sum += d * d;
        if (sum >= squaredDistance) return true;
    }
    return false;
}

}  // namespace

int ClassifySphere(const Box3& box, const SearchSphere& boxSphere, const SearchSphere& query) {
    return OctreeClassify(box, boxSphere, query);
}

// ---- build ----

ParticleOctree::ParticleOctree(const OctreeSource& source) {
    Collect(source, 0);
    MakeRoot();
}

ParticleOctree::ParticleOctree(const std::vector<OctreeSource>& sources) {
    for (size_t i = 0; i < sources.size(); ++i) Collect(sources[i], int(i));
    MakeRoot();
}

void ParticleOctree::Collect(const OctreeSource& source, int sourceIndex) {
    if (!source.positions || source.count <= 0) return;
    const std::span<const Point3> positions = source.positions->GetValues();
    std::span<const bool> selected;
    if (source.selection) selected = source.selection->GetValues();
    const int count = std::min(source.count, int(positions.size()));
    for (int i = 0; i < count; ++i) {
        if (source.selection && (size_t(i) >= selected.size() || !selected[size_t(i)])) continue;
        entries_.push_back({sourceIndex, i, &positions[size_t(i)]});
    }
}

void ParticleOctree::SetBoxSphere(const Box3& box, SearchSphere& sphere) {
    sphere.centre = (box.pmin + box.pmax) * 0.5f;
    sphere.squaredRadius = ((box.pmax - box.pmin) * 0.5f).LengthSquared();
    sphere.radius = std::sqrt(sphere.squaredRadius);
}

void ParticleOctree::MakeRoot() {
    state_.stack_.reserve(64);
    if (entries_.empty()) return;
    if (entries_.size() == 1) {
        root_ = {kParticle, 0};
        return;
    }
    ListNode root;
    root.begin = 0;
    root.end = int(entries_.size());
    lists_.push_back(root);
    UpdateBounds(lists_.back());
    // The root is made with the box of its particles.
    lists_.back().outer = lists_.back().box;
    lists_.back().outerSphere = lists_.back().sphere;
    root_ = {kList, 0};
}

void ParticleOctree::UpdateBounds(ListNode& node) {
    if (node.tight) return;
    Point3 lo = *entries_[size_t(node.begin)].position, hi = lo;
    for (int i = node.begin + 1; i < node.end; ++i) {
        const Point3& p = *entries_[size_t(i)].position;
        lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    node.box = Box3(lo, hi);
    SetBoxSphere(node.box, node.sphere);
    node.tight = true;
}

int ParticleOctree::SplitListNode(int list) {
    const ListNode node = lists_[size_t(list)];
    const Point3 c = node.sphere.centre;
    int counts[8] = {};
    // Each position is read once: its octant is kept for the sort.
    octants_.resize(size_t(node.end - node.begin));
    for (int i = node.begin; i < node.end; ++i) {
        const int o = OctantOf(*entries_[size_t(i)].position, c);
        octants_[size_t(i - node.begin)] = std::uint8_t(o);
        ++counts[o];
    }
    for (int count : counts)
        if (count == node.end - node.begin) {
            lists_[size_t(list)].indivisible = true;  // nothing would be divided, now or later
            return -1;
        }

    // Stable counting sort of the node's entries by octant.
    int first[8];
    for (int o = 0, at = node.begin; o < 8; ++o) first[o] = at, at += counts[o];
    scratch_.resize(size_t(node.end - node.begin));
    int fill[8];
    std::copy(first, first + 8, fill);
    for (int i = node.begin; i < node.end; ++i)
        scratch_[size_t(fill[octants_[size_t(i - node.begin)]]++ - node.begin)] = entries_[size_t(i)];
    std::copy(scratch_.begin(), scratch_.end(), entries_.begin() + node.begin);

    const int split = int(splits_.size());
    splits_.push_back({});
    SplitNode& s = splits_.back();
    s.outer = node.outer;
    s.outerSphere = node.outerSphere;
    s.box = node.box;
    s.sphere = node.sphere;
    s.begin = node.begin;
    s.end = node.end;
    if (node.parent < 0)
        root_ = {kSplit, split};
    else
        splits_[size_t(node.parent)].child[node.slot] = {kSplit, split};
    freeLists_.push_back(list);

    for (int o = 0; o < 8; ++o) {
        if (counts[o] == 0) continue;
        if (counts[o] == 1) {
            splits_[size_t(split)].child[o] = {kParticle, first[o]};
            continue;
        }
        ListNode child;
        child.begin = first[o];
        child.end = first[o] + counts[o];
        child.parent = split;
        child.slot = o;
        const Point3 corner = node.box[o];
        child.outer = Box3(Point3(std::min(c.x, corner.x), std::min(c.y, corner.y), std::min(c.z, corner.z)),
                           Point3(std::max(c.x, corner.x), std::max(c.y, corner.y), std::max(c.z, corner.z)));
        SetBoxSphere(child.outer, child.outerSphere);
        int index;
        if (!freeLists_.empty()) {
            index = freeLists_.back();
            freeLists_.pop_back();
            lists_[size_t(index)] = child;
        } else {
            index = int(lists_.size());
            lists_.push_back(child);
        }
        splits_[size_t(split)].child[o] = {kList, index};
    }
    return split;
}

void ParticleOctree::SetCone(const Point3& apex, const Point3& axis, float cosine) {
    query_.cone = VisionCone(apex, axis, cosine, false);
    query_.coneOn = true;
}

void ParticleOctree::Refine() {
    if (refined_) return;
    std::vector<int> waiting;
    if (root_.kind == kList) waiting.push_back(root_.index);
    while (!waiting.empty()) {
        const int list = waiting.back();
        waiting.pop_back();
        UpdateBounds(lists_[size_t(list)]);
        if (lists_[size_t(list)].indivisible) continue;
        const int split = SplitListNode(list);
        if (split < 0) continue;
        for (const NodeRef child : splits_[size_t(split)].child)
            if (child.kind == kList) waiting.push_back(child.index);
    }
    refined_ = true;
}

// ---- traversal ----

void ParticleOctree::Push(QueryState& state, NodeRef node, int relation, float radius) {
    state.stack_.push_back({node, relation, radius});
    ++state.stats_.pushes;
    state.stats_.deepest = std::max(state.stats_.deepest, int(state.stack_.size()));
}

template <ParticleOctree::Query Q, bool Lazy>
bool ParticleOctree::Run(const OctreeQuery& q, QueryState& state, std::vector<OctreeEntry>* table,
                         OctreeEntry* result) {
    std::vector<StackEntry>& stack = state.stack_;
    TraversalStats& stats = state.stats_;
    stack.clear();
    stats = TraversalStats();
    if (root_.kind == kEmpty) return false;
    const SearchSphere& sphere_ = q.sphere;
    const bool coneOn_ = q.coneOn;
    const VisionCone& cone_ = q.cone;

    bool found = false;
    // The closest searches accept against the best sphere, which shrinks to
    // each better particle. The exact search classifies against the query
    // sphere, which never shrinks, so the order in which nodes are visited,
    // and with it which of several particles at one distance is taken (the
    // first visited), does not depend on what was found before. It uses the
    // best sphere only to leave out nodes that lie beyond it (they hold
    // nothing the strict test would take), and leaves them out without
    // changing the order of the others. The approximate search prunes with a
    // search sphere that shrinks with the best one and stops at the limit.
    SearchSphere best = sphere_;
    SearchSphere prune = sphere_;
    const float limit = 0.3f * sphere_.radius;
    float lastSaved = sphere_.radius;

    auto accept = [&](const OctreeEntry& e, int relation) {
        if constexpr (Q == Query::kRadius) {
            // Under a node inside the sphere the position needs no reading.
            if ((relation == 2 || (*e.position - sphere_.centre).LengthSquared() < sphere_.squaredRadius) &&
                Passes(q, e))
                table->push_back(e), found = true;
        } else {
            (void)relation;
            const float d2 = (*e.position - sphere_.centre).LengthSquared();
            if (d2 < best.squaredRadius && Passes(q, e)) {
                *result = e;
                found = true;
                // The best sphere passes through the particle: its squared
                // radius is the particle's own, so another particle at the
                // same distance never replaces it (the first visited stays).
                best = best.WithRadius(std::sqrt(d2));
                best.squaredRadius = d2;
                if constexpr (Q == Query::kApprox) {
                    if (prune.radius != limit) prune = best.radius <= limit ? sphere_.WithRadius(limit) : best;
                }
            }
        }
    };
    // The exact search: a node that cannot hold a particle closer than the
    // best one found.
    auto beyondBest = [&](const Box3& box) {
        if constexpr (Q == Query::kExact)
            return found && OctreeBeyond(box, sphere_.centre, best.squaredRadius);
        else
            return (void)box, false;
    };

    // The box a node is classified by as a child: the one it was made with.
    auto outerOf = [&](NodeRef n) -> const Box3& {
        return n.kind == kList ? lists_[size_t(n.index)].outer : splits_[size_t(n.index)].outer;
    };
    auto outerSphereOf = [&](NodeRef n) -> const SearchSphere& {
        return n.kind == kList ? lists_[size_t(n.index)].outerSphere : splits_[size_t(n.index)].outerSphere;
    };
    auto deliver = [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            if (Passes(q, entries_[size_t(i)])) table->push_back(entries_[size_t(i)]), found = true;
    };

    NodeRef node = root_;
    int relation = 1;
    if (root_.kind != kParticle) {
        const SearchSphere& s = outerSphereOf(root_);
        relation = OctreeClassify(outerOf(root_), s, prune);
        if (relation == 0 || (coneOn_ && !cone_.MayContainSphere(s))) return false;
    }

    NodeRef particles[8], inside[8], overlapping[8];
    bool justSplit = false;  // the current split node was the list node just visited
    for (;;) {
        ++stats.visits;
        bool next = false;  // a new current node was chosen
        const bool visited = justSplit;
        justSplit = false;
        if (node.kind == kList) {
            ListNode& l = lists_[size_t(node.index)];
            if constexpr (Lazy) UpdateBounds(l);
            const int r = OctreeClassify(l.box, l.sphere, prune);
            if (r != 0 && !(coneOn_ && !cone_.MayContainSphere(l.sphere)) && !beyondBest(l.box)) {
                if (Q == Query::kRadius && r == 2) {
                    deliver(l.begin, l.end);
                } else {
                    int split = -1;
                    if constexpr (Lazy)
                        if (!l.indivisible) split = SplitListNode(node.index);
                    if (split >= 0) {
                        node = {kSplit, split};
                        relation = r;
                        justSplit = true;
                        continue;
                    }
                    // Cannot be divided: its particles one by one.
                    for (int i = l.begin; i < l.end; ++i) accept(entries_[size_t(i)], r);
                }
            }
        } else if (node.kind == kSplit) {
            const SplitNode& s = splits_[size_t(node.index)];
            bool open = relation != 0 && !beyondBest(s.box);
            if (!visited) {
                // Visited as the list node it was made from would be: by the
                // tight box of its particles.
                relation = OctreeClassify(s.box, s.sphere, prune);
                open = relation != 0 && !(coneOn_ && !cone_.MayContainSphere(s.sphere)) && !beyondBest(s.box);
                if (open && Q == Query::kRadius && relation == 2) {
                    deliver(s.begin, s.end);
                    open = false;
                }
            }
            if (open) {
                // The children lie apart in memory: ask for all of them before
                // the first is read, so their loads overlap.
                for (const NodeRef child : s.child) {
                    if (child.kind == kList)
                        __builtin_prefetch(&lists_[size_t(child.index)]);
                    else if (child.kind == kSplit)
                        __builtin_prefetch(&splits_[size_t(child.index)]);
                    else if (child.kind == kParticle)
                        __builtin_prefetch(&entries_[size_t(child.index)]);
                }
                int np = 0, ni = 0, no = 0;
                const bool gatherParticles = Q != Query::kApprox || prune.radius == lastSaved || relation != 2;
                for (int o = 0; o < 8; ++o) {
                    const NodeRef child = s.child[o];
                    if (child.kind == kEmpty) continue;
                    if (child.kind == kParticle) {
                        if (gatherParticles)
                            particles[np++] = child;
                        else
                            inside[ni++] = child;
                        continue;
                    }
                    const Box3& box = outerOf(child);
                    const SearchSphere& childSphere = outerSphereOf(child);
                    const int r = relation == 2 ? 2 : OctreeClassify(box, childSphere, prune);
                    if (r == 0) continue;
                    if (coneOn_ && !cone_.MayContainSphere(childSphere)) continue;
                    if (r == 2)
                        inside[ni++] = child;
                    else
                        overlapping[no++] = child;
                }
                // The first of particles, inside, overlapping goes on now with this
                // node's relation; the others wait in that order.
                NodeRef first;
                int firstRelation = relation;
                bool haveFirst = false;
                if constexpr (Q == Query::kExact) {
                    // The children beyond the best sphere are left out. When the
                    // first is among them the next visited is the one pushed
                    // last: it goes on now, and the others wait as they would.
                    NodeRef kept[8];
                    int keptRelation[8];
                    int nk = 0;
                    bool firstKept = true;
                    auto keep = [&](NodeRef* list, int count, int keptAs) {
                        for (int i = 0; i < count; ++i) {
                            const NodeRef child = list[i];
                            bool beyond;
                            if (child.kind == kParticle)
                                beyond = found &&
                                         (*entries_[size_t(child.index)].position - sphere_.centre).LengthSquared() >=
                                             best.squaredRadius;
                            else
                                beyond = beyondBest(outerOf(child));
                            if (beyond) {
                                if (nk == 0) firstKept = false;
                                continue;
                            }
                            kept[nk] = child;
                            keptRelation[nk++] = keptAs;
                        }
                    };
                    keep(particles, np, relation);
                    keep(inside, ni, 2);
                    keep(overlapping, no, 1);
                    if (nk > 0) {
                        const int now = firstKept ? 0 : nk - 1;
                        for (int i = 0; i < nk; ++i)
                            if (i != now) Push(state, kept[i], keptRelation[i], prune.radius);
                        first = kept[now];
                        // The first goes on with this node's relation, one
                        // taken from the stack with the relation it was pushed with.
                        if (!firstKept) firstRelation = keptRelation[now];
                        haveFirst = true;
                    }
                } else {
                    auto take = [&](NodeRef* list, int count, int pushedRelation) {
                        for (int i = 0; i < count; ++i) {
                            if (!haveFirst) {
                                first = list[i];
                                haveFirst = true;
                            } else {
                                Push(state, list[i], pushedRelation, prune.radius);
                            }
                        }
                    };
                    take(particles, np, relation);
                    take(inside, ni, 2);
                    take(overlapping, no, 1);
                }
                if (haveFirst) {
                    node = first;
                    relation = firstRelation;
                    next = true;
                }
            }
        } else if (node.kind == kParticle) {
            accept(entries_[size_t(node.index)], relation);
        }
        if (next) continue;
        if (stack.empty()) break;
        const StackEntry popped = stack.back();
        stack.pop_back();
        ++stats.pops;
        node = popped.node;
        relation = popped.relation;
        lastSaved = popped.savedRadius;
    }
    return found;
}

template <bool Lazy>
bool ParticleOctree::Closest(const OctreeQuery& q, QueryState& state, OctreeEntry& entry) {
    OctreeEntry found;
    const bool any = q.approximate ? Run<Query::kApprox, Lazy>(q, state, nullptr, &found)
                                   : Run<Query::kExact, Lazy>(q, state, nullptr, &found);
    if (any) entry = found;
    return any;
}

bool ParticleOctree::FindInRadius(std::vector<OctreeEntry>& table) { return FindInRadius(query_, state_, table); }

bool ParticleOctree::FindClosestExact(OctreeEntry& entry) {
    OctreeQuery q = query_;
    q.approximate = false;
    return Closest<true>(q, state_, entry);
}

bool ParticleOctree::FindClosestApprox(OctreeEntry& entry) {
    OctreeQuery q = query_;
    q.approximate = true;
    return Closest<true>(q, state_, entry);
}

bool ParticleOctree::FindInRadius(const OctreeQuery& query, QueryState& state, std::vector<OctreeEntry>& table) {
    return refined_ ? std::as_const(*this).FindInRadius(query, state, table)
                    : Run<Query::kRadius, true>(query, state, &table, nullptr);
}

bool ParticleOctree::FindClosest(const OctreeQuery& query, QueryState& state, OctreeEntry& entry) {
    return refined_ ? std::as_const(*this).FindClosest(query, state, entry) : Closest<true>(query, state, entry);
}

// On a refined tree the traversal meets no list node it could split and
// reads every box as made: the non-lazy traversal writes nothing to the tree,
// so the const queries may run at once on many threads.
bool ParticleOctree::FindInRadius(const OctreeQuery& query, QueryState& state, std::vector<OctreeEntry>& table) const {
    assert(refined_ && "the const queries need a refined tree");
    if (!refined_) return false;
    return const_cast<ParticleOctree*>(this)->Run<Query::kRadius, false>(query, state, &table, nullptr);
}

bool ParticleOctree::FindClosest(const OctreeQuery& query, QueryState& state, OctreeEntry& entry) const {
    assert(refined_ && "the const queries need a refined tree");
    if (!refined_) return false;
    return const_cast<ParticleOctree*>(this)->Closest<false>(query, state, entry);
}

}  // namespace SubOperators
