// Vector valves and the condition lines of the Pipe sub-operator.
#include "suboperators/logic/PipeRouting.h"

#include <cmath>

namespace SubOperators::PipeRouting {

// Chooses a stream from a vector's components, and builds the text lines that describe a valve's
// routing. VectorStream compares signed components in modes 0 and 2 and magnitudes in modes 1 and
// 3; in modes 0 and 2 a tie goes to the earlier axis, so (2, 2, 1) in mode 0 gives stream 0.
// ConditionLines tests no value: it words the same modes as text and numbers stream k as k + 2,
// because 1 is the valve's own number. The two functions share no state, so a change to the mode
// codes must be made in both.
int VectorStream(const Point3& v, int mode) {
    const float x = v.x, y = v.y, z = v.z;
    switch (mode) {
        case 0:
            return x >= y && x >= z ? 0 : y >= x && y >= z ? 1 : 2;
        case 2:
            return x <= y && x <= z ? 0 : y <= x && y <= z ? 1 : 2;
        case 1:
            return MaxComponent(Point3(std::fabs(x), std::fabs(y), std::fabs(z)));
        case 3:
            return MinComponent(Point3(std::fabs(x), std::fabs(y), std::fabs(z)));
        default:
            return 0;
    }
}

std::vector<std::string> ConditionLines(int kind, char data, char valve, int vectorMode, bool exactMatch,
                                        const std::vector<std::string>& texts) {
    const std::string d(1, data);
    const std::string v(1, valve);
    std::vector<std::string> lines;
    if (kind == kBoolean) {
        lines.push_back(d + "2 if B1 False");
        lines.push_back(d + "3 if B1 True");
        return lines;
    }
    if (kind == kVector) {
        const bool absolute = vectorMode == 1 || vectorMode == 3;
        const char* op = vectorMode >= 2 ? " < " : " > ";
        auto c = [absolute](const char* axis) {
            return absolute ? "Abs(V1." + std::string(axis) + ")" : "V1." + std::string(axis);
        };
        const char* axes[3] = {"x", "y", "z"};
        for (int k = 0; k < 3; ++k) {
            // x against y and z, y against x and z, z against x and y.
            const char* first = k == 0 ? "y" : "x";
            const char* second = k == 2 ? "y" : "z";
            // For k = 1, mode 3 and data R this pair reads "R3 if (Abs(V1.y) < Abs(V1.x))" and "
            // and (Abs(V1.y) < Abs(V1.z))".
            lines.push_back(d + std::to_string(k + 2) + " if (" + c(axes[k]) + op + c(first) + ")");
            lines.push_back("   and (" + c(axes[k]) + op + c(second) + ")");
        }
        return lines;
    }
    const int n = static_cast<int>(texts.size());
    if (n == 0) {
        lines.push_back(d + "2 - All");
        return lines;
    }
    for (int i = 0; i < n; ++i)
        lines.push_back(d + std::to_string(i + 2) + " if " + v + "1" + (exactMatch ? " = " : " <= ") +
                        texts[static_cast<std::size_t>(i)]);
    // With texts 10 and 20, data R and valve I, the loop gave "R2 if I1 <= 10" and "R3 if I1 <=
    // 20", and the interval case ends with "R4 if I1 > 20". texts.back() needs the early return
    // for an empty list above.
    if (exactMatch)
        lines.push_back(d + std::to_string(n + 2) + " for All Others");
    else
        lines.push_back(d + std::to_string(n + 2) + " if " + v + "1 > " + texts.back());
    return lines;
}

}  // namespace SubOperators::PipeRouting
