// Which objects share a parameter block with their instances. Paste
// Instanced gives a graph item and its instance one main parameter block
// (reference 0); a data output never shares one, each instance writing its
// own channel. The paste and the loader, which must take such a pair from a
// saved scene or preset as it was made rather than as a damaged file naming
// one block twice, follow this one rule.
#pragma once

#include "core/ICVNDataOutput.h"
#include "core/IPDViewItem.h"
#include "host/object/Animatable.h"

// Whether `obj` shares its main parameter block (reference 0) with its
// instances.
inline bool SharesMainBlockWithInstances(Animatable* obj) {
    return obj && obj->GetInterface(PDVIEWITEM_INTERFACE) && !obj->GetInterface(CVNDATAOUTPUT_INTERFACE);
}
