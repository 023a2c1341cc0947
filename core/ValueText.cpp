// The value texts: the number rule and the static-buffer forms.
#include "core/ValueText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/scene/Interface.h"

namespace CorvaneShared {

std::size_t FormatFloat(char* out, std::size_t size, float value, int decimals) {
    if (!out || size == 0) return 0;
    int n = 0;
    if (decimals <= 0) {
        // The sum is made in double: in float, 0.49999997 + 0.5 would round up to 1 and turn a
        // value below one half into "1".
        const double v = value;
        const double rounded = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
        // Converting an out-of-range double to int is undefined, so the range is tested first; a
        // NaN fails both comparisons and takes the other branch. A value such as -0.3 rounds to
        // -0.0 and passes through int, so it shows as "0" without a sign.
        if (rounded >= double(INT_MIN) && rounded <= double(INT_MAX))
            n = std::snprintf(out, size, "%d", static_cast<int>(rounded));
        else
            n = std::snprintf(out, size, "%.0f", rounded);  // huge, infinite or not a number
    } else {
        // With the cap, the longest finite float takes 61 characters (sign, 39 digits, point, 20
        // decimals), which fits kFloatTextSize with its terminator.
        n = std::snprintf(out, size, "%.*f", std::min(decimals, kMaxTextDecimals), static_cast<double>(value));
        if (n > 0 && std::size_t(n) < size) {
            // Trailing zeros of the fraction go, and the point when nothing is left after it.
            if (std::memchr(out, '.', std::size_t(n))) {
                while (n > 0 && out[n - 1] == '0') --n;
                // "2.000" is first cut to "2." and here to "2"; "1.500" stops at "1.5".
                if (n > 0 && out[n - 1] == '.') --n;
                out[n] = '\0';
            }
        }
    }
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf answers the length the whole text would have had, so a cut text is reported by what
    // out really holds.
    return std::min(std::size_t(n), size - 1);
}

namespace {

char g_floatText[kFloatTextSize];
char g_point3Text[kVectorTextSize];
char g_worldPoint3Text[kVectorTextSize];
char g_quatText[kVectorTextSize];
char g_angleAxisText[kVectorTextSize];
char g_timeText[kFloatTextSize];

// A component formatted in FloatToText's buffer and kept as a copy; an empty
// text shows as "overflow".
std::string Component(const char* text) { return text && *text ? std::string(text) : std::string("overflow"); }

}  // namespace

const char* FloatToText(float value, int decimals) {
    FormatFloat(g_floatText, sizeof g_floatText, value, decimals);
    return g_floatText;
}

const char* Point3ToText(const float v[3], int decimals) {
    std::string c[3];
    // Each call overwrites g_floatText, so the components must be copied; kept pointers would all
    // show the last one.
    for (int i = 0; i < 3; ++i) c[i] = Component(FloatToText(v[i], decimals));
    std::snprintf(g_point3Text, sizeof g_point3Text, "[%s, %s, %s]", c[0].c_str(), c[1].c_str(), c[2].c_str());
    return g_point3Text;
}

const char* WorldPoint3ToText(const float v[3]) {
    std::string c[3];
    Interface* ip = GetCOREInterface();
    for (int i = 0; i < 3; ++i) {
        std::string text = ip ? ip->FormatUniverseValue(v[i]) : std::string(FloatToText(v[i], 3));
        // The host's text may have any length; passing it through g_floatText cuts it to 63
        // characters, so three components always fit the vector buffer.
        std::snprintf(g_floatText, sizeof g_floatText, "%s", text.c_str());
        c[i] = Component(g_floatText);
    }
    std::snprintf(g_worldPoint3Text, sizeof g_worldPoint3Text, "[%s, %s, %s]", c[0].c_str(), c[1].c_str(),
                  c[2].c_str());
    return g_worldPoint3Text;
}

const char* QuatToText(const float q[4], int decimals) {
    std::string c[4];
    for (int i = 0; i < 4; ++i) c[i] = Component(FloatToText(q[i], decimals));
    // Four components of at most 61 characters plus 8 of punctuation make 252, just inside
    // kVectorTextSize; raising kMaxTextDecimals means enlarging both buffer sizes.
    std::snprintf(g_quatText, sizeof g_quatText, "[%s, %s, %s, %s]", c[0].c_str(), c[1].c_str(), c[2].c_str(),
                  c[3].c_str());
    return g_quatText;
}

const char* AngleAxisToText(const float axis[3], float angle, int decimals) {
    std::string c[4];
    for (int i = 0; i < 3; ++i) c[i] = Component(FloatToText(axis[i], decimals));
    c[3] = Component(FloatToText(angle, decimals));
    std::snprintf(g_angleAxisText, sizeof g_angleAxisText, "[%s, %s, %s] %s", c[0].c_str(), c[1].c_str(), c[2].c_str(),
                  c[3].c_str());
    return g_angleAxisText;
}

const char* TimeToText(int time) {
    Interface* ip = GetCOREInterface();
    // Without a host interface the plain tick count is shown.
    std::string text = ip ? ip->TimeToString(time) : std::to_string(time);
    std::snprintf(g_timeText, sizeof g_timeText, "%s", text.c_str());
    return g_timeText;
}

}  // namespace CorvaneShared
