// The headers nearly every source of the core library, the program's
// commands and the two plug-in modules includes,
// precompiled once for each of those libraries in a quick build
// (ZAVA_QUICK_BUILD, see the root CMakeLists.txt): the
// standard library and the host's common headers. Only a build's speed
// depends on this list; every source still includes what it uses, which the
// default build (no precompiled headers) checks. No X11 header belongs here:
// they define plain words (None, Bool, Status...) as macros.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "host/base/Base.h"
#include "host/math/Box3.h"
#include "host/math/Matrix3.h"
#include "host/object/ClassDesc.h"
#include "host/object/FPInterface.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/params/ParamTypes.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
