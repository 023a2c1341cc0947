// The particle engine in one include: precise time, containers and channels,
// the action interfaces and bases, the engine and the particle system object.
#pragma once

#include "host/particles/ChannelStorage.h"
#include "host/particles/IObject.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/PFActionState.h"
#include "host/particles/PFActions.h"
#include "host/particles/PFDisplayOperators.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/PFNotifications.h"
#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleChannel.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleIds.h"
#include "host/particles/ParticleIntegrator.h"
#include "host/particles/ParticleSystemEngine.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/particles/PreciseTimeValue.h"
#include "host/particles/RandObjLinker.h"
