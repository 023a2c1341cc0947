// The rollout layout of a Data Operator (see RolloutLayout.h).
#include "dataoperator/operator/RolloutLayout.h"

#include <algorithm>

namespace RADudeda {

// Example: an entry of height 20 followed by a group end of height 30 gives total 20 + 16 = 36 and
// bottom max(20, 20 + 30) = 50. An empty list gives 0.
int ComputeExposureLayout(std::span<const ExposureEntryLayout> entries) {
    int total = 0, bottom = 0;
    for (const ExposureEntryLayout& e : entries) {
        // Here total is still the entry's top, so the bottom has to be taken before the entry's
        // own height is added.
        bottom = std::max(bottom, total + e.height);
        total += e.kind == kExposureGroupEnd ? kGroupEndCountedHeight : e.height;
    }
    return MakeLayoutWord(total, bottom);
}

int AddToExposureLayout(int word, int a, int b) {
    const int total = LayoutTotal(word);
    return MakeLayoutWord(total + a, std::max(LayoutBottom(word), total + b));
}

int ParametersTemplateForBottom(int bottom) {
    if (bottom < 50) return kParametersTemplates[0];
    // From 775 on the division below would give index 30, past the end of the table; under 25 it
    // would give -1, which the first test catches.
    if (bottom >= 750) return kParametersTemplates[29];
    // A bottom of 50 gives index 1 (template 425), and 749 gives index 28 (template 443).
    return kParametersTemplates[bottom / 25 - 1];
}

RolloutChoice ChooseRollouts(const RolloutState& s) {
    RolloutChoice c;
    const bool header = s.hasControl && s.header;
    // A preset without its own icons shows nothing and changes no template.
    if (s.preset && !s.customIcons) return c;
    c.count = 1 + (header ? 1 : 0);
    if (header)
        c.parametersTemplate =
            s.hasParameters ? ParametersTemplateForBottom(LayoutBottom(s.layoutWord)) : kParametersTemplates[0];
    if (s.preset) {
        const bool activity = s.exposeActivity;
        const bool icon = s.exposeIcon && s.icon;
        if (!activity && !icon) {
            c.count = header ? 1 : 0;
            c.parametersOnly = true;
        } else if (s.icon) {
            // At least one of the two controls is exposed here, so not activity means icon alone.
            c.controlTemplate =
                activity && icon ? kPresetActivityIconTemplate : activity ? kPresetActivityTemplate : kPresetIconTemplate;
        } else {
            c.controlTemplate = kPresetActivityTemplate;
        }
    } else {
        c.controlTemplate = s.icon ? kControlIconTemplate : kControlTemplate;
    }
    return c;
}

}  // namespace RADudeda
