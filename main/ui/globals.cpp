/*
 * Defines the two values the windows share, both initially empty.
 */
#include "main/ui/globals.h"

std::filesystem::path IniPath;
pelq::Bytes UseChars;
