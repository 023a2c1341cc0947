// A plain-text account of the preset folders for "zavahost presets": the ten
// folders (configured, default or none), every preset found in them and their
// category folders (file, kind, category, class id, whether it is a class of
// the module), and every file passed over with the reason.
#pragma once

#include <string>

namespace RADudeda {

std::string PresetFolderReport();

}  // namespace RADudeda
