// Temporary: families not yet written.
#include "host/ui/WindowImpl.h"
namespace ui::detail {
void RegisterCommonControls() {}
}
