// The engine's integrator: moves particles forward in time. Over a time span
// dt (in ticks) a particle's position grows by speed * dt (speed in units per
// tick) and its orientation turns by its spin (an angle per tick about an
// axis); its particle time becomes the target time. A particle with an
// acceleration (units per tick squared) moves as under that constant
// acceleration over the span: position += speed * dt + accel * dt^2 / 2, then
// speed += accel * dt; so integrating a span in one step or in several gives
// the same particle. Acceleration needs the speed channel to act on; channels
// a container lacks are simply not integrated.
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
