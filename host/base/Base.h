// Everything in the host's base layer: ids, scalar types, text, tables, bits,
// time, random numbers, the assertion routine, the log, colours, timing,
// files and profile files, module resources, debug output and idle work.
#pragma once

#include "host/base/WinTypes.h"
#include "host/base/ClassID.h"
#include "host/base/Time.h"
#include "host/base/Interval.h"
#include "host/base/Strings.h"
#include "host/base/Locale.h"
#include "host/base/Tab.h"
#include "host/base/BitArray.h"
#include "host/base/RandGenerator.h"
#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/base/ColorRef.h"
#include "host/base/PerfCounter.h"
#include "host/base/Version.h"
#include "host/base/FileSystem.h"
#include "host/base/Profile.h"
#include "host/base/Resources.h"
#include "host/base/DebugPrint.h"
#include "host/base/IdleQueue.h"
