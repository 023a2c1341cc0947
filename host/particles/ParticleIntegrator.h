// The engine's integrator: moves particles forward in time. Over a time span
// dt (in ticks) a particle's position grows by speed * dt (speed in units per
// tick) and its orientation turns by its spin (an angle per tick about an
// axis); its particle time becomes the target time. Channels a container
// lacks are simply not integrated.
//
// The whole-container path loops over spans; when every particle is at the
// same time (a global time channel) dt is one number and the loop is a plain
// multiply-add over two arrays.
#pragma once

#include "host/particles/PFActions.h"

class ParticleIntegrator : public IPFIntegrator {
public:
    bool Proceed(IObject* container, const Tab<PreciseTimeValue>& times, const BitArray& marked) override;
    bool Proceed(IObject* container, PreciseTimeValue time) override;
    bool Proceed(IObject* container, PreciseTimeValue time, int index) override;
};
