// The depot answers of the cache and display operators; see
// OperatorDepotAnswers.h.
#include "dataoperator/module/OperatorDepotAnswers.h"

#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

// The handles are non-null only after a picture request has loaded them. Execute hands out these
// same handles, so a caller's copy is dead once this object is gone.
OperatorDepotAnswers::~OperatorDepotAnswers() {
    if (bitmap_) DeleteObject(bitmap_);
    if (mask_) DeleteObject(mask_);
}

INT_PTR OperatorDepotAnswers::Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2) {
    auto text = [arg1](std::string& kept, auto build) -> INT_PTR {
        auto* out = reinterpret_cast<const TCHAR**>(arg1);
        if (!out) return 0;
        // Emptiness doubles as the "not built yet" mark. Once filled, the string is left alone, so
        // the pointer handed out stays valid as long as the object does.
        if (kept.empty()) kept = build();
        *out = kept.c_str();
        return 1;
    };
    switch (cmd) {
        case kDepotDescription:
            return text(description_, [this] {
                // The first operand is made a std::string so that + joins texts; two plain char
                // pointers could not be added.
                return std::string(GetStringOrEmpty(descriptionString_)) + ' ' + GetStringOrEmpty(IDS_PRODUCT_LINE_1) +
                       ' ' + GetStringOrEmpty(IDS_PRODUCT_LINE_2);
            });
        case kDepotName:
            return text(depotName_, [this] { return std::string(GetStringOrEmpty(depotNameString_)); });
        case kDepotCategory:
            return text(category_, [] { return std::string(GetStringOrEmpty(IDS_OPERATOR)); });
        case kDepotShown:
        case kDepotPublic: {
            auto* out = reinterpret_cast<bool*>(arg1);
            if (!out) return 0;
            *out = true;
            return 1;
        }
        case kDepotIcon: {
            auto* image = reinterpret_cast<HBITMAP*>(arg1);
            auto* mask = reinterpret_cast<HBITMAP*>(arg2);
            if (!image || !mask) return 0;
            // Picture and mask are tested separately, so one that failed to load is tried again at
            // the next request while the other is kept. The answer is 1 even if a handle is still
            // null.
            if (!bitmap_) bitmap_ = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(depotBitmap_));
            if (!mask_) mask_ = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(110));
            *image = bitmap_;
            *mask = mask_;
            return 1;
        }
        default: return 0;
    }
}

}  // namespace RADudeda
