#pragma once
// The state the program's windows share, alive from start to end.
#include <filesystem>

#include "platform/cp932.h"

// The settings file in use (pass.ini where the location rule puts it, or
// --ini FILE); set once when the main window is created.
extern std::filesystem::path IniPath;

// The active character set, the alphabet of every password: empty at start,
// rebuilt by every load and save of the settings.
extern pelq::Bytes UseChars;
