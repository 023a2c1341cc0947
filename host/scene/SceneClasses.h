// Registration of the scene's own classes with the host's class directory.
#pragma once

// Files the scene classes once; later calls do nothing. The core interface
// calls it when it is first created.
void RegisterSceneClasses();
