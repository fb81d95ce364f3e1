// The bitmaps the executable carries (buttons, tabs, bezels, default slot pictures), found by name
// as the windows ask for them: case-insensitively, without an extension.
#pragma once

#include <QImage>

#include <string>
#include <vector>

// The directory inside the Qt resource system that holds the bitmaps, one file per bitmap, named
// after the bitmap with an image extension (for example ":/bitmaps/Pc2Pad_Enabled.png").
inline constexpr char BitmapResourceDir[] = ":/bitmaps";

// The bitmap named Name (compared case-insensitively, ASCII rules), or a null image when the
// executable carries none of that name.
QImage LoadBitmapResource(const std::string &Name);
bool BitmapResourceExists(const std::string &Name);
// Every carried bitmap's name, as spelled by its file, sorted case-insensitively.
std::vector<std::string> BitmapResourceNames();
