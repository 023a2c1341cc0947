// The core's part of the data operators: the sub-operator classes every
// operator offers, and the forwarding of clone drags to the operator that
// holds the clone buffer.
//
// The complete set of sub-operator classes is gathered once from the host's
// class directory and sorted by display name (byte-wise, stable); each
// operator keeps its own copy without the classes that do not apply to its
// variant (Icon only for icon variants, Output Test only for test variants).
#include "core/ICVNDataOperator.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "host/object/ClassDesc.h"

ICVNDataOperator* ICVNDataOperator::m_cloneDataOp = nullptr;

namespace {

std::vector<ClassDesc*> g_completeSet;
char g_nameBuffer[256];
char g_completeNameBuffer[256];
char g_undefined1[] = "undefined";
char g_undefined2[] = "undefined";

constexpr SClass_ID kSearchedSuperClasses[] = {0x10, 0x200, 0x50, 0x60};
constexpr ULONG kExcludedClassWord = 0x6ad65f5c;
const Class_ID kSubOperatorSubClassA(0x3bb71e01, 0x1eb34000);
const Class_ID kSubOperatorSubClassB(0x3bb71e02, 0x1eb34000);
const Class_ID kIconSubOperatorID(0x43ca0711, 0x21083d00);
const Class_ID kOutputTestID(0x43ca0707, 0x21083d00);
constexpr int kCommandDisplayName = 426;
constexpr int kCommandIsOffered = 427;

// The display name of a class: its answer to command 426, else its class name.
void DisplayName(ClassDesc* cd, char* buffer) {
    const char* text = nullptr;
    if (cd->Execute(kCommandDisplayName, reinterpret_cast<ULONG_PTR>(&text)) == 1 && text)
        std::snprintf(buffer, 256, "%s", text);
    else
        std::snprintf(buffer, 256, "%s", cd->ClassName() ? cd->ClassName() : "");
}

void BuildCompleteSet() {
    ClassDirectory& directory = GetClassDirectory();
    for (SClass_ID sid : kSearchedSuperClasses) {
        SubClassList* list = directory.GetClassList(sid);
        if (!list) continue;
        for (int i = 0; i < list->Count(ACC_ALL); ++i) {
            ClassDesc* cd = (*list)[i].FullCD();
            if (!cd) continue;
            if (cd->ClassID().PartA() == kExcludedClassWord) continue;
            Class_ID sub = cd->SubClassID();
            if (sub != kSubOperatorSubClassA && sub != kSubOperatorSubClassB) continue;
            bool offered = true;
            cd->Execute(kCommandIsOffered, reinterpret_cast<ULONG_PTR>(&offered));
            if (!offered) continue;
            g_completeSet.push_back(cd);
        }
    }
    // Neighbour swaps until a pass swaps nothing: equal names keep their
    // directory order.
    char a[256], b[256];
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < g_completeSet.size(); ++i) {
            DisplayName(g_completeSet[i], a);
            DisplayName(g_completeSet[i + 1], b);
            if (std::strcmp(a, b) > 0) {
                std::swap(g_completeSet[i], g_completeSet[i + 1]);
                swapped = true;
            }
        }
    }
}

}  // namespace

ICVNDataOperator::~ICVNDataOperator() { ForgetCloneDataOp(); }

int ICVNDataOperator::NumSubOperatorClasses() {
    if (g_completeSet.empty()) BuildCompleteSet();
    if (m_classes.empty()) {
        bool icon = IsIcon();
        bool test = IsTest();
        for (ClassDesc* cd : g_completeSet) {
            if (!icon && cd->ClassID() == kIconSubOperatorID) continue;
            if (!test && cd->ClassID() == kOutputTestID) continue;
            m_classes.push_back(cd);
        }
    }
    return static_cast<int>(m_classes.size());
}

ClassDesc* ICVNDataOperator::SubOperatorClass(int i) const {
    if (i < 0 || i >= static_cast<int>(m_classes.size())) return nullptr;
    return m_classes[static_cast<std::size_t>(i)];
}

char* ICVNDataOperator::SubOperatorName(int i) const {
    if (i < 0 || i >= static_cast<int>(m_classes.size())) return g_undefined1;
    DisplayName(m_classes[static_cast<std::size_t>(i)], g_nameBuffer);
    return g_nameBuffer;
}

char* ICVNDataOperator::subOperatorNameFromCompleteSet(int i) const {
    if (i < 0 || i >= static_cast<int>(g_completeSet.size())) return g_undefined2;
    DisplayName(g_completeSet[static_cast<std::size_t>(i)], g_completeNameBuffer);
    return g_completeNameBuffer;
}

bool ICVNDataOperator::MakeCloneCopy(ReferenceTarget* item, bool flag) {
    return m_cloneDataOp ? m_cloneDataOp->DoMakeCloneCopy(item, flag) : false;
}

bool ICVNDataOperator::PasteClone(bool flag, int dx, int dy) {
    return m_cloneDataOp ? m_cloneDataOp->DoPasteClone(flag, dx, dy) : false;
}

void ICVNDataOperator::ForgetCloneDataOp() {
    if (m_cloneDataOp == this) m_cloneDataOp = nullptr;
}

void ICVNDataOperator::ResetSubOperatorClassSet() { g_completeSet.clear(); }
