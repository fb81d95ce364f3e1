// The catalog of every bitmap the program carries and of the sample pictures of the demo, each with
// the function that draws it. The pictures come only from here; resources/ and samples/ hold what
// this catalog draws.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

struct TArtwork {
    std::string Name; // resource name, file resources/<Name>.png
    int Width;
    int Height;
    bool Alpha; // false: opaque, stored with 24 bits per pixel
    std::function<QImage()> Draw;
};

struct TSamplePicture {
    std::string FileName; // the extension chooses the format
    std::function<QImage()> Draw;
};

std::vector<TArtwork> ArtworkCatalog();
std::vector<TSamplePicture> SampleCatalog();

// Draws the picture and checks that it has the catalog's size and alpha (std::runtime_error if not).
QImage DrawArtwork(const TArtwork &art);
// The application icon, Size x Size pixels with a transparent background.
QImage DrawAppIcon(int Size);
// One picture of all artwork with names and sizes.
QImage DrawContactSheet(const std::vector<TArtwork> &catalog);
