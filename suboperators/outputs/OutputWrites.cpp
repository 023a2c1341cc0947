// The value rules and spawn table of the output sub-operators (see the
// header). Pure computation over plain values and spans.
#include "suboperators/outputs/OutputWrites.h"

#include <cmath>

#include "host/base/RandGenerator.h"

namespace SubOperators {

// A global filter value becomes Open or Closed, so the write loops need no test per particle and
// WriteFiltered can still write one global value.
FilterView MakeFilterView(const IParticleChannelValueR<bool>* read, int n) {
    if (!read) return {FilterKind::Open, {}};
    if (read->IsGlobal()) return {read->GetValue() ? FilterKind::Open : FilterKind::Closed, {}};
    ValueStream<bool> pass = StreamOf<bool>(read, n);
    if (!pass) return {FilterKind::Closed, {}};
    return {FilterKind::PerParticle, pass};
}

// The zero test comes first because dividing by a zero length would give components that are not
// finite.
Point3 UnitAxis(const Point3& v) {
    float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (lengthSquared == 0.0f) return Point3(0.0f, 0.0f, 1.0f);
    if (lengthSquared == 1.0f) return v;
    float length = std::sqrt(lengthSquared);
    return Point3(v.x / length, v.y / length, v.z / length);
}

// A component number outside 0 to 2 returns v unchanged.
Point3 WithComponent(Point3 v, int c, float r) {
    if (c == 0)
        v.x = r;
    else if (c == 1)
        v.y = r;
    else if (c == 2)
        v.z = r;
    return v;
}

// With old (3, 0, 4) and r 10 the length is 5 and the factor 2, which gives (6, 0, 8); a negative
// r reverses the direction.
Point3 WithMagnitude(const Point3& old, float r) {
    float length = std::sqrt(old.x * old.x + old.y * old.y + old.z * old.z);
    if (length > 0.0f) {
        float factor = r / length;
        return Point3(old.x * factor, old.y * factor, old.z * factor);
    }
    return Point3(r, 0.0f, 0.0f);
}

SpawnTable MakeSpawnTable(ValueStream<int> input, const FilterView& filter, int n, bool additive) {
    SpawnTable table;
    if (n < 1) return table;
    // Starting at 1 leaves a particle that the filter rejects in place, without copies.
    table.amounts.assign(static_cast<std::size_t>(n), 1);
    if (filter.kind == FilterKind::Closed || !input) {
        table.total = n;
        return table;
    }
    const int extra = additive ? 1 : 0;
    auto amountOf = [extra](int value) {
        // Widening before the addition keeps 0x7fffffff + 1 from overflowing. Additive inputs 2,
        // -3 and 0 give amounts 3, 0 and 1.
        std::int64_t a = std::int64_t(value) + extra;
        if (a < 0) return 0;
        // An amount beyond int cannot fit any particle limit; keep it large
        // so that the limit check refuses it.
        return a > 0x7fffffff ? 0x7fffffff : int(a);
    };
    std::span<int> amounts(table.amounts);
    if (filter.kind == FilterKind::PerParticle) {
        for (std::size_t i = 0; i < amounts.size(); ++i)
            if (filter.pass[i]) amounts[i] = amountOf(input[i]);
    } else {
        for (std::size_t i = 0; i < amounts.size(); ++i) amounts[i] = amountOf(input[i]);
    }
    for (int a : amounts) table.total += a;
    return table;
}

bool SpawnFitsLimit(std::int64_t systemCount, int n, std::int64_t total, std::int64_t limit) {
    // The n particles leave the count before their replacements enter it: 100 particles, 10 of
    // them here with a total of 25, make 115.
    return systemCount - n + total <= limit;
}

int DrawDataHandle(std::uint32_t seconds, std::uint32_t salt) {
    RandGenerator generator;
    generator.srand(seconds + salt);
    for (int i = 0; i < 10; ++i) generator.rand();
    return generator.rand() & 0xFFFFF;
}

}  // namespace SubOperators
