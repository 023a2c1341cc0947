// The step of a Data Test: the same evaluation as an operator's, in the
// normal phase, whose Output Test items write a verdict per particle (a pass
// flag and an exit time) into a Test channel private to this test; the step
// then turns the verdicts into the host's pass bits and test times.
//
// Invariants: the Test channel is reset (no particle passes, every exit time
// the step's start) before every evaluation, so a verdict never carries over
// from an earlier step; a particle passes only when its flag is set and its
// exit time is not later than the (possibly clipped) step end; particles that
// pass after their own current time are advanced to their exit time by the
// integrator, all in one call.
#pragma once

#include "dataoperator/operator/OperatorStep.h"
#include "host/base/BitArray.h"
#include "host/base/Tab.h"

class IPFIntegrator;

namespace RADudeda {

// The test step. testTime on entry decides whether the step tests at all:
// with no entries it only evaluates and leaves testResult and testTime
// alone. False for a missing container interface or Test channel, or a failed
// evaluation; testResult and testTime may then already be resized.
bool ProceedTestStep(IOperatorStepContext& context, OperatorStepState& state, IObject* container,
                     PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, INode* actionNode,
                     IPFIntegrator* integrator, BitArray& testResult, Tab<float>& testTime);

}  // namespace RADudeda
