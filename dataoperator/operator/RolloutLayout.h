// The rollout layout of a Data Operator, without the host: the layout word of
// the exposed-parameters rollout, the choice of its dialog template by
// height, and which rollouts a variant shows with which templates.
//
// Layout word ("Parameters" 11): the low 16 bits are the summed counted
// height of the exposed entries (16 for a group-box end, kind 2; the entry's
// height otherwise), the high 16 bits the largest entry bottom (its top,
// the counted heights before it, plus its own height), both in layout units.
// The exposed-parameters rollout comes in 30 templates of growing height;
// the one chosen fits the largest bottom.
#pragma once

#include <cstdint>
#include <span>

namespace RADudeda {

// One exposed entry as the layout counts it: its kind (table 0) and height (table 3).
struct ExposureEntryLayout {
    int kind = 0;
    int height = 0;
};

// The entry kind whose counted height is fixed at 16 (the end of a group box).
inline constexpr int kExposureGroupEnd = 2;
inline constexpr int kGroupEndCountedHeight = 16;

inline int LayoutTotal(int word) { return int(std::uint32_t(word) & 0xFFFFu); }
inline int LayoutBottom(int word) { return int((std::uint32_t(word) >> 16) & 0xFFFFu); }
inline int MakeLayoutWord(int total, int bottom) {
    return int((std::uint32_t(total) & 0xFFFFu) | ((std::uint32_t(bottom) & 0xFFFFu) << 16));
}
// Whether the word must be computed again before it is read: its bottom lies
// below its total, which no set of entries gives (an old or reset word).
inline bool LayoutNeedsRecalc(int word) { return LayoutBottom(word) < LayoutTotal(word); }

// The word of a list of entries.
int ComputeExposureLayout(std::span<const ExposureEntryLayout> entries);
// The word after an entry of counted height a and bottom offset b (b >= a)
// is added below the others.
int AddToExposureLayout(int word, int a, int b);

// The exposed-parameters templates in order of height (32 to 467 dialog units).
inline constexpr int kParametersTemplates[30] = {410, 425, 411, 426, 412, 445, 413, 447, 414, 446,
                                                 415, 427, 416, 428, 429, 430, 431, 432, 433, 434,
                                                 435, 436, 437, 438, 439, 440, 441, 442, 443, 444};
// The template for a largest bottom: 410 below 50, 444 from 750, else entry bottom / 25 - 1.
int ParametersTemplateForBottom(int bottom);

// The "Control" templates.
inline constexpr int kControlTemplate = 400;
inline constexpr int kControlIconTemplate = 406;
inline constexpr int kPresetActivityTemplate = 418;
inline constexpr int kPresetActivityIconTemplate = 419;
inline constexpr int kPresetIconTemplate = 422;

// What decides a variant's rollouts.
struct RolloutState {
    bool hasControl = true;  // the "Control" block exists
    bool header = false;     // "Control" 12: the exposed-parameters rollout shows
    bool hasParameters = true;
    int layoutWord = 0;      // "Parameters" 11 (already recomputed when it needed it)
    bool icon = false;
    bool preset = false;
    bool customIcons = false;     // "Control" 34
    bool exposeActivity = true;   // "Control" 32
    bool exposeIcon = true;       // "Control" 33
};
// The answer: how many blocks the variant shows, the "Parameters" template
// to set (0: leave it), the "Control" template to set (0: leave it), and
// whether only the "Parameters" block is shown (a preset showing neither
// its activity nor its icon controls).
struct RolloutChoice {
    int count = 0;
    int parametersTemplate = 0;
    int controlTemplate = 0;
    bool parametersOnly = false;
};
RolloutChoice ChooseRollouts(const RolloutState& state);

}  // namespace RADudeda
