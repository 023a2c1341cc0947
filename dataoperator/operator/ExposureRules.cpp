// The rules of parameter exposure (see ExposureRules.h).
#include "dataoperator/operator/ExposureRules.h"

#include "host/object/ParamType.h"
#include "host/params/ParamTypes.h"
#include "host/ui/CustomControls.h"

namespace RADudeda {

namespace {

// Slots of kinds 4 to 15, in kind order.
constexpr ExposureSlots kExposureKindSlots[12] = {{12, 16}, {28, 16}, {44, 11}, {55, 16}, {71, 11}, {82, 11},
                                      {93, 16}, {109, 8}, {117, 6}, {123, 2},  {125, 2}, {127, 2}};

// A width of exactly 95 is still narrow. The label-row and frame rules both use this test, so a
// list, node or string entry takes exactly one of the two.
bool IsWideEntry(int width) { return width > kNarrowWidthLimit; }

}  // namespace

// The range test guards the table index. Kind 6 reads element 2, {44, 11}, and so owns ids 44 to
// 54; a kind without slots gets first -1 and count 0.
ExposureSlots SlotsOfKind(int kind) {
    if (kind < kExposeInt || kind > kExposeStringList) return {};
    return kExposureKindSlots[kind - kExposeInt];
}

// The ranges follow one another without gaps from 12 to 128, so at most one kind matches. Slot 120
// lies in 117 to 122 and gives kind 12; the table ids below 12 give 0.
int KindOfSlot(int slot) {
    for (int kind = kExposeInt; kind <= kExposeStringList; ++kind) {
        const ExposureSlots s = SlotsOfKind(kind);
        if (slot >= s.first && slot < s.first + s.count) return kind;
    }
    return 0;
}

bool IsKnownExposureKind(int kind) { return kind >= kExposeFirstKind && kind <= kExposeLastKind; }
bool IsControllerKind(int kind) { return kind >= kExposeInt && kind <= kExposeList; }
bool IsCopyKind(int kind) { return kind >= kExposeNode && kind <= kExposeStringList; }

int ExposureBaseHeight(int kind, int width) {
    switch (kind) {
        case kExposeGroupBox:
        case kExposeLabel:
        case kExposeCheckBox:
            return 16;
        case kExposeInt:
        case kExposeFloat:
        case kExposeTime:
        case kExposeWorld:
        case kExposePercent:
        case kExposeAngle:
            return 20;
        case kExposeList:
        case kExposeNode:
        case kExposeString:
            return IsWideEntry(width) ? 50 : 25;
        case kExposeNodeList:
        case kExposeStringList:
            return 93;
        default:
            return 0;
    }
}

bool TakesLabelRow(int kind, int width) {
    // Relies on kinds 3 to 9 being consecutive numbers.
    if (kind >= kExposeLabel && kind <= kExposeAngle) return true;
    return (kind == kExposeList || kind == kExposeNode || kind == kExposeString) && !IsWideEntry(width);
}

bool TakesFrame(int kind, int width) {
    if (kind == kExposeGroupBox || kind == kExposeNodeList || kind == kExposeStringList) return true;
    return (kind == kExposeList || kind == kExposeNode || kind == kExposeString) && IsWideEntry(width);
}

// Must stay equal to the step ComputeExposureRolloutLayout makes for a group box, or height limits
// would be checked against a different total than the one laid out.
int CountedHeight(int kind, int height) { return kind == kExposeGroupBox ? 16 : height; }

int ExposureKindOf(const ExposedParamShape& s) {
    const int base = s.type & ~TYPE_TAB;
    const bool table = (s.type & TYPE_TAB) != 0;
    // The comparison uses the full type code, so only a single node or string leaves this branch.
    // A table with a spinner control yields 0 here, node and string tables included.
    if (s.controlType == TYPE_SPINNER && s.type != TYPE_INODE && s.type != TYPE_STRING) {
        if (table) return 0;
        switch (base) {
            case TYPE_FLOAT:
                return kExposeFloat;
            case TYPE_INT:
            case TYPE_TIMEVALUE:
                // The edit type decides, not the stored type: an int with a time edit is a time
                // entry, and a time value with another edit is an int entry.
                return s.editType == EDITTYPE_TIME ? kExposeTime : kExposeInt;
            case TYPE_ANGLE:
                return kExposeAngle;
            case TYPE_PCNT_FRAC:
                return kExposePercent;
            case TYPE_WORLD:
                return kExposeWorld;
            default:
                return 0;
        }
    }
    switch (s.type) {
        case TYPE_INODE:
            return kExposeNode;
        case TYPE_INT:
            // The check-box choice matters only at exactly two choices. Three or more always make
            // a list; none or one cannot be exposed.
            if (s.numChoices == 2) return s.checkBox ? kExposeCheckBox : kExposeList;
            return s.numChoices >= 3 ? kExposeList : 0;
        case TYPE_STRING:
            return kExposeString;
        case TYPE_STRING_TAB:
            return kExposeStringList;
        case TYPE_INODE_TAB:
            return kExposeNodeList;
        default:
            return 0;
    }
}

int ExposureSlotTypeOf(const ExposedParamShape& shape) {
    // Forcing the flag changes only ints with two choices, which then count as a check box
    // whatever the parameter's own setting.
    ExposedParamShape s = shape;
    s.checkBox = true;
    const int kind = ExposureKindOf(s);
    return kind == kExposeTime ? kExposeInt : kind;
}

// Counts entries even past the limits, unlike ReadExposureEntries, so a total may exceed its pool.
ExposureCounts CountExposure(std::span<const ExposureEntryShape> entries) {
    ExposureCounts c;
    for (const ExposureEntryShape& e : entries) {
        // The test keeps an unknown kind from indexing outside perKind.
        if (IsKnownExposureKind(e.kind)) ++c.perKind[e.kind];
        if (TakesLabelRow(e.kind, e.width)) ++c.labelRows;
        if (TakesFrame(e.kind, e.width)) ++c.frames;
    }
    return c;
}

bool FitsExposure(const ExposureCounts& c, int kind, int width) {
    if (!IsKnownExposureKind(kind)) return false;
    const ExposureSlots slots = SlotsOfKind(kind);
    // A count of 0 means the kind owns no slots, not that they are used up; spacers are therefore
    // unlimited, while labels and group boxes are held back only by the two pool tests below.
    if (slots.count > 0 && c.perKind[kind] >= slots.count) return false;
    if (TakesLabelRow(kind, width) && c.labelRows >= kMaxLabelRows) return false;
    if (TakesFrame(kind, width) && c.frames >= kMaxFrames) return false;
    return true;
}

// Assumes the kind's slots are filled from the first without holes: with two float entries
// present, the next gets 28 + 2 = 30.
int FreeExposureSlot(const ExposureCounts& c, int kind) {
    const ExposureSlots slots = SlotsOfKind(kind);
    if (slots.count == 0 || c.perKind[kind] >= slots.count) return -1;
    return slots.first + c.perKind[kind];
}

// The result runs parallel to the input. Of three node lists the first two get slots 123 and 124
// and the third stays unreadable, yet later entries of other kinds can still be read.
std::vector<ExposureEntryRead> ReadExposureEntries(std::span<const ExposureEntryShape> entries) {
    std::vector<ExposureEntryRead> out(entries.size());
    ExposureCounts taken;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ExposureEntryShape& e = entries[i];
        if (!FitsExposure(taken, e.kind, e.width)) continue;
        out[i].readable = true;
        // Must come before the count goes up, or each entry would get its successor's slot.
        out[i].slot = FreeExposureSlot(taken, e.kind);
        ++taken.perKind[e.kind];
        if (TakesLabelRow(e.kind, e.width)) ++taken.labelRows;
        if (TakesFrame(e.kind, e.width)) ++taken.frames;
    }
    return out;
}

}  // namespace RADudeda
