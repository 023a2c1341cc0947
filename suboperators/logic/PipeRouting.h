// The routing rules of the Pipe sub-operator, apart from any host object.
//
// A Pipe gives each particle the value of one of up to eight streams; the
// valve value of the particle chooses the stream. A Boolean valve chooses
// stream 0 for false and 1 for true; a Vector valve chooses among three
// streams by its largest or smallest component; every other valve kind
// compares the value with an ascending list of at most seven conditions: the
// first condition c[j] with v <= c[j] chooses stream j, a value above all of
// them (or NaN) the last stream. Integer valves may instead ask for an exact
// match, the last stream taking all others.
//
// The condition lines shown in the rollout (one per stream, two per stream
// for the Vector kind) are built here too; their count is what the item shows
// as sockets.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/math/Point3.h"

namespace SubOperators::PipeRouting {

// `Valve_Type` codes.
enum ValveKind {
    kAngle = 0,
    kBoolean = 1,
    kFloat = 2,
    kInteger = 3,
    kPercent = 4,
    kTime = 5,
    kWorldUnit = 6,
    kVector = 7
};

constexpr int kMaxConditions = 7;
constexpr int kMaxStreams = 8;

// The first condition at or above v; none (also NaN) gives `last`.
template <class V, class C>
inline int IntervalStream(const V& v, std::span<const C> conditions, int last) {
    for (std::size_t j = 0; j < conditions.size(); ++j)
        if (v <= conditions[j]) return static_cast<int>(j);
    return last;
}

// The first condition equal to v; none gives `last`.
inline int ExactStream(int v, std::span<const int> conditions, int last) {
    for (std::size_t j = 0; j < conditions.size(); ++j)
        if (v == conditions[j]) return static_cast<int>(j);
    return last;
}

// `Vector_Valve_Type`: 0 largest, 1 largest magnitude, 2 smallest, 3 smallest
// magnitude component; x, y, z are streams 0, 1, 2.
int VectorStream(const Point3& v, int mode);

// Where a new value goes in an ascending list: its index, or -1 when it is
// already there.
template <class C>
inline int InsertionIndex(std::span<const C> conditions, const C& value) {
    for (std::size_t j = 0; j < conditions.size(); ++j) {
        if (conditions[j] == value) return -1;
        if (value < conditions[j]) return static_cast<int>(j);
    }
    return static_cast<int>(conditions.size());
}

// The condition lines. `data` is the symbol of the streams' type (R, I, ...),
// `valve` the valve's symbol, `texts` the conditions as text.
std::vector<std::string> ConditionLines(int kind, char data, char valve, int vectorMode, bool exactMatch,
                                        const std::vector<std::string>& texts);

}  // namespace SubOperators::PipeRouting
