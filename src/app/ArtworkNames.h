// Names of the carried bitmaps that the windows load by name (LoadBitmapResource) beyond the names
// fixed for the main window's buttons, the tabs, the default slot pictures and the size pictures.
#pragma once

// The slot frames' buttons, 32 x 32 with alpha.
inline constexpr char ArtIconOpenFile[] = "Icon_OpenFile";
inline constexpr char ArtIconSaveFile[] = "Icon_SaveFile";
inline constexpr char ArtIconDelete[] = "Icon_Delete";

// The drawn pad bezel around a slot preview (imgScreen1..6) and the side strip that holds the slot's
// buttons (imgLeiste1..6), per display family.
inline constexpr char ArtBezel4x3[] = "PadBezel_4X3";   // 306 x 246
inline constexpr char ArtStrip4x3[] = "PadStrip_4X3";   // 60 x 246
inline constexpr char ArtBezel16x9[] = "PadBezel_16X9"; // 306 x 188
inline constexpr char ArtStrip16x9[] = "PadStrip_16X9"; // 46 x 188

// The two fixed pictures below the previews of the 4:3 frame's sign tab.
inline constexpr char ArtSignLayout4x3[] = "SignLayout_4X3"; // 134 x 121, at (68,303)
inline constexpr char ArtSignHint4x3[] = "SignHint_4X3";     // 145 x 121, at (208,303)

// The pad finder: the start picture and the five slide-show frames (138 x 113), the cancel button
// released (image list index 0) and pressed (index 1), 100 x 40.
inline constexpr char ArtFinderStart[] = "Slideshow_Start";
inline constexpr const char *ArtFinderSlides[5] = {"Slideshow_1", "Slideshow_2", "Slideshow_3", "Slideshow_4",
                                                   "Slideshow_5"};
inline constexpr char ArtFinderCancelReleased[] = "BtnCancel_Released";
inline constexpr char ArtFinderCancelPressed[] = "BtnCancel_Pressed";
