// A wave modifier a scene can hold: it lifts every vertex of the mesh below
// it along z by amplitude x sin(2 pi (x / wavelength + t / period)), x being
// the vertex's own x and t the time in ticks, so the surface ripples along x
// and the ripple travels with time. It is the simplest animated surface a
// person can save in a scene and give to the scene queries.
//
// What it does at t holds only for the instant t, unless it does nothing: an
// amplitude of 0, or a wavelength or period of 0 (which leave the mesh as it
// is rather than divide by zero), hold forever. Its three values are saved
// in one chunk; a chunk of another size or a value that is not a finite
// number is reported as damaged data, so the scene file is refused.
#pragma once

#include "host/scene/Object.h"

constexpr Class_ID kWaveModifierClassID(0x7a617602, 0x00000004);

class WaveModifier : public Modifier {
public:
    WaveModifier() = default;
    WaveModifier(float amplitude, float wavelength, float period);

    Class_ID ClassID() override { return kWaveModifierClassID; }
    void GetClassName(TSTR& s) override { s = "Wave"; }
    const char* GetObjectName() override { return "Wave"; }

    Interval LocalValidity(TimeValue t) override;
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
    // The lift of a point at x at time t (0 when the wave does nothing).
    float Displacement(float x, TimeValue t) const;
    bool DoesNothing() const;

    float Amplitude() const { return amplitude_; }
    float Wavelength() const { return wavelength_; }
    float Period() const { return period_; }
    // Each setter tells the dependents (the derived object drops its result).
    void SetAmplitude(float value);
    void SetWavelength(float value);
    void SetPeriod(float value);

    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    void Changed();
    float amplitude_ = 1.0f;
    float wavelength_ = 10.0f;
    float period_ = 4800.0f;
};
