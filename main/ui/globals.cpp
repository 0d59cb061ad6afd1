#include "main/ui/globals.h"

#include "settings/settings_file.h"

std::filesystem::path ExeDir;
const pelq::Bytes IniFileName{pelq::IniFileName};
pelq::Bytes UseChars;
