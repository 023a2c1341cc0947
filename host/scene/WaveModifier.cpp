// The wave modifier: displacement, validity, values and their chunk.
#include "host/scene/WaveModifier.h"

#include <cmath>
#include <cstring>

#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"

namespace {
// Save and Load share this id; were it changed, Load would skip the chunk in existing files and
// keep the default values without an error.
constexpr USHORT kWaveValuesChunk = 0x0100;
constexpr float kTwoPi = 6.28318530718f;
}  // namespace

WaveModifier::WaveModifier(float amplitude, float wavelength, float period)
    : amplitude_(amplitude), wavelength_(wavelength), period_(period) {}

bool WaveModifier::DoesNothing() const { return amplitude_ == 0.0f || wavelength_ == 0.0f || period_ == 0.0f; }

Interval WaveModifier::LocalValidity(TimeValue t) {
    if (DoesNothing()) return FOREVER;
    return Interval(t, t);
}

// With amplitude 2, wavelength 10 and period 4800, x = 2.5 at t = 0 gives phase 0.25 and a lift of
// 2. At t = 1200 that crest stands at x = 0, so positive values send the wave towards smaller x.
float WaveModifier::Displacement(float x, TimeValue t) const {
    if (DoesNothing()) return 0.0f;
    // The phase in double: t / period grows large over long scenes.
    const double phase = double(x) / double(wavelength_) + double(t) / double(period_);
    return amplitude_ * float(std::sin(double(kTwoPi) * phase));
}

void WaveModifier::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
    // A null state, or an object that is not a TriObject, passes through unchanged.
    auto* tri = os ? dynamic_cast<TriObject*>(os->obj) : nullptr;
    if (!tri || DoesNothing()) return;
    for (Point3& p : tri->mesh.verts) p.z += Displacement(p.x, t);
    tri->mesh.InvalidateGeomCache();
}

// The interval is FOREVER because a new value alters the surface at every time, not just the
// current one.
void WaveModifier::Changed() { NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE); }
void WaveModifier::SetAmplitude(float value) {
    amplitude_ = value;
    Changed();
}
void WaveModifier::SetWavelength(float value) {
    wavelength_ = value;
    Changed();
}
void WaveModifier::SetPeriod(float value) {
    period_ = value;
    Changed();
}

ReferenceTarget* WaveModifier::Clone(RemapDir& remap) {
    auto* copy = new WaveModifier(amplitude_, wavelength_, period_);
    BaseClone(this, copy, remap);
    return copy;
}

IOResult WaveModifier::Save(ISave* isave) {
    isave->BeginChunk(kWaveValuesChunk);
    // The order is the stored format: Load reads the values back by position.
    const float values[3] = {amplitude_, wavelength_, period_};
    ULONG written = 0;
    const IOResult res = isave->Write(values, sizeof values, &written);
    isave->EndChunk();
    return res == IO_OK && written == sizeof values ? IO_OK : IO_ERROR;
}

IOResult WaveModifier::Load(ILoad* iload) {
    IOResult res;
    IOResult result = IO_OK;
    while ((res = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kWaveValuesChunk) {
            float values[3] = {};
            ULONG nread = 0;
            // The length is tested first, so a chunk of the wrong size is never read.
            const bool whole = iload->CurChunkLength() == sizeof values &&
                               iload->Read(values, sizeof values, &nread) == IO_OK && nread == sizeof values;
            if (whole && std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2])) {
                // Members change only once all three values pass, so a damaged chunk leaves the
                // earlier ones in place.
                amplitude_ = values[0], wavelength_ = values[1], period_ = values[2];
            } else {
                iload->ReportDamagedData("wave modifier values");
                // Reading goes on, but a later good chunk does not clear this error.
                result = IO_ERROR;
            }
        }
        iload->CloseChunk();
    }
    if (res == IO_ERROR) {
        iload->ReportDamagedData("wave modifier chunk");
        return IO_ERROR;
    }
    return result;
}
