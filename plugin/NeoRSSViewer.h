// The viewer the create action builds: a TNeoRSS embedded in the rectangle's window, seen by
// the registry and the actions through the Viewer interface.
#pragma once

#include "plugin/HostServices.h"
#include "plugin/ViewerRegistry.h"

namespace plugin {

// Builds TNeoRSS viewers that publish through `host`.
ViewerFactory NeoRSSViewerFactory();

}  // namespace plugin
