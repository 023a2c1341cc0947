// The content of an object's AppData chunk (0x2150) in preset and cache files:
// one chunk per AppData block, holding its key and its bytes.
//
//   0x0100 { uint32 owner Class_ID a, uint32 b, uint32 owner super class,
//            uint32 sub-id, the block's bytes }
//
// The reader bounds every block by its chunk and skips chunks it does not know;
// a chunk too short for its key fails the load.
#pragma once

#include "host/object/IOResult.h"

class AnimAppData;
class ISave;
class ILoad;

namespace Corvane {

IOResult SaveAppDataChunks(AnimAppData& appData, ISave* isave);
IOResult LoadAppDataChunks(AnimAppData& appData, ILoad* iload);

}  // namespace Corvane
