#pragma once
// The state the program's windows share, alive from start to end.
#include <filesystem>

#include "platform/cp932.h"

// The running executable's folder, where pass.ini lives; set once when the
// main window is created.
extern std::filesystem::path ExeDir;

// The settings file's name in ExeDir.
extern const pelq::Bytes IniFileName;

// The active character set, the alphabet of every password: empty at start,
// rebuilt by every load and save of the settings.
extern pelq::Bytes UseChars;
