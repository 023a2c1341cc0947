/*
 * Hands out step serials from a counter that only grows.
 */
#include "core/EvaluationStep.h"

namespace {
std::uint64_t g_nextSerial = 0;
std::uint64_t g_current = 0;
int g_depth = 0;
}  // namespace

EvaluationStep::EvaluationStep() {
    ++g_depth;
    g_current = ++g_nextSerial;
}

EvaluationStep::~EvaluationStep() {
    --g_depth;
    // After serials 1 and nested 2, leaving the inner step gives 3, the outer 0.
    g_current = g_depth > 0 ? ++g_nextSerial : 0;
}

std::uint64_t CurrentEvaluationStep() { return g_current; }
