// The particle depot's questions, answered for an operator class of the
// module that is not one of the Data Operator variants (the cache and
// display operators): its description (the class's text, then the banner
// and credits lines), depot name, that it is offered and public, its
// category "Operator", and its 16 x 16 depot picture over the module's mask
// 110. Answers go through the out pointers of the descriptor's Execute;
// texts are loaded once, pictures on the first request and deleted with the
// object.
#pragma once

#include <string>

#include "host/base/WinTypes.h"
#include "host/ui/WinDefs.h"

namespace RADudeda {

class OperatorDepotAnswers {
public:
    OperatorDepotAnswers(int descriptionString, int depotNameString, int depotBitmap)
        : descriptionString_(descriptionString), depotNameString_(depotNameString), depotBitmap_(depotBitmap) {}
    ~OperatorDepotAnswers();
    OperatorDepotAnswers(const OperatorDepotAnswers&) = delete;
    OperatorDepotAnswers& operator=(const OperatorDepotAnswers&) = delete;

    // Commands 781 to 784, 786 and 787; any other answers 0.
    INT_PTR Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2);

    // Command 786 of the particle depot (cache and display operators).
    static constexpr int kDepotPublic = 786;

private:
    int descriptionString_;
    int depotNameString_;
    int depotBitmap_;
    std::string description_;
    std::string depotName_;
    std::string category_;
    HBITMAP bitmap_ = nullptr;
    HBITMAP mask_ = nullptr;
};

}  // namespace RADudeda
