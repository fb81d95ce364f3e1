// qxartwork: draws every bitmap the program carries, the contact sheet and the demo's sample
// pictures, and checks committed copies against what it draws now.
#include "Artwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// Printed to standard output for --help and to standard error together with every usage error.
const char Usage[] =
    "usage: qxartwork [OPTION DIR|FILE]...\n"
    "  --resources DIR        write every bitmap as DIR/<Name>.png\n"
    "  --contact-sheet FILE   write one PNG of all bitmaps with their names and sizes\n"
    "  --samples DIR          write the demo's sample pictures into DIR\n"
    "  --check-resources DIR  compare DIR with what is drawn now: the same names, sizes and depths;\n"
    "                         pixel differences are reported, and fail only when a picture is\n"
    "                         plainly another one (fonts may render slightly differently elsewhere)\n"
    "  --icons DIR            write the application icon as DIR/qxpicloader-<size>.png (48, 128, 256)\n"
    "  --list                 print every bitmap's name and size\n";

// QImageWriter chooses the format from the path's suffix; a quality of -1 leaves the writer's
// default. A failed write throws, and main turns that into exit status 1.
void Save(const QImage &image, const QString &path, int quality = -1) {
    QImageWriter writer(path);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 writer.errorString().toStdString());
}

// mkpath also creates missing parent directories and succeeds when the directory already exists.
void EnsureDir(const QString &dir) {
    if (!QDir().mkpath(dir))
        throw std::runtime_error("cannot create the directory " + dir.toStdString());
}

// Each bitmap is drawn again on every run and written as <Name>.png, replacing any file of that
// name.
void WriteResources(const QString &dir) {
    EnsureDir(dir);
    for (const TArtwork &art : ArtworkCatalog())
        Save(DrawArtwork(art), dir + "/" + QString::fromStdString(art.Name) + ".png");
}

void WriteIcons(const QString &dir) {
    EnsureDir(dir);
    for (const int size : {48, 128, 256})
        Save(DrawAppIcon(size), dir + QStringLiteral("/qxpicloader-%1.png").arg(size));
}

// Converting to RGB888 drops any alpha channel before the picture is written as JPEG, PNG or BMP.
// The quality 88 is passed for every sample.
void WriteSamples(const QString &dir) {
    EnsureDir(dir);
    for (const TSamplePicture &sample : SampleCatalog())
        Save(sample.Draw().convertToFormat(QImage::Format_RGB888),
             dir + "/" + QString::fromStdString(sample.FileName), 88);
}

// Bits per pixel of a PNG file from its header (8-bit RGB gives 24), or 0 when it is no PNG.
int PngBitsPerPixel(const QString &path) {
    // An unreadable or short file yields 0, which never matches the 24 or 32 that CheckResources
    // expects, so such a file is reported as having the wrong depth.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // In a PNG, the 8-byte signature is followed by the IHDR chunk's length, type, width and
    // height, 4 bytes each. That places the bit depth at byte 24 and the colour type at byte 25.
    const QByteArray head = file.read(26);
    if (head.size() < 26 || !head.startsWith("\x89PNG\r\n\x1a\n"))
        return 0;
    const int depth = static_cast<unsigned char>(head[24]);
    // Colour type to channel count, multiplied by the bit depth. For example, 8-bit RGB (type 2)
    // gives 24, 8-bit RGBA (type 6) gives 32 and an 8-bit palette (type 3) gives 8.
    const std::map<int, int> channels{{0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}};
    const auto it = channels.find(static_cast<unsigned char>(head[25]));
    return it == channels.end() ? 0 : depth * it->second;
}

// Share of pixels whose color differs by more than a rendering tolerance.
double DifferentShare(const QImage &a, const QImage &b) {
    // Both pictures are brought to ARGB32 so that pixels can be compared as QRgb words whatever
    // their stored format. The loops take their bounds from the first picture only; CheckResources
    // calls this only after checking that the sizes are equal.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    long long different = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *l = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *r = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        // A pixel counts when any one channel differs by more than 48 out of 255. A red of 100
        // against 140 passes; 100 against 160 counts.
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(qRed(l[col]) - qRed(r[col])) > 48 ||
                std::abs(qGreen(l[col]) - qGreen(r[col])) > 48 ||
                std::abs(qBlue(l[col]) - qBlue(r[col])) > 48 ||
                std::abs(qAlpha(l[col]) - qAlpha(r[col])) > 48)
                ++different;
    }
    return static_cast<double>(different) / (static_cast<double>(x.width()) * x.height());
}

int CheckResources(const QString &dir) {
    if (!QFileInfo(dir).isDir()) {
        std::fprintf(stderr, "qxartwork: no directory %s\n", dir.toLocal8Bit().constData());
        return 1;
    }
    int faults = 0;
    auto fault = [&faults](const std::string &text) {
        std::fprintf(stderr, "qxartwork: %s\n", text.c_str());
        ++faults;
    };
    // The map is keyed by file name, so the checks below run in name order. Its pointers point
    // into catalog, which is kept in a local variable so that they stay valid for the whole loop.
    std::map<QString, const TArtwork *> expected;
    const std::vector<TArtwork> catalog = ArtworkCatalog();
    for (const TArtwork &art : catalog)
        expected[QString::fromStdString(art.Name) + ".png"] = &art;
    // Hidden and system files are listed too, so a stray dotfile is reported. CMakeLists.txt is
    // the one file allowed that is not drawn here.
    const QStringList present = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &file : present)
        if (!expected.count(file) && file != QLatin1String("CMakeLists.txt"))
            fault("not drawn by qxartwork: " + (dir + "/" + file).toStdString());
    for (const auto &[file, art] : expected) {
        const QString path = dir + "/" + file;
        // A QImage built from a path is null both when the file is absent and when it cannot be
        // decoded.
        const QImage committed(path);
        if (committed.isNull()) {
            fault("missing or unreadable: " + path.toStdString());
            continue;
        }
        const QImage drawn = DrawArtwork(*art);
        // A size mismatch skips the depth and pixel checks, because DifferentShare needs equal
        // sizes.
        if (committed.size() != drawn.size()) {
            fault(path.toStdString() + ": size differs from what is drawn now");
            continue;
        }
        // The depth comes from the file's own header, not from the decoded image. It must be 32
        // for artwork with alpha and 24 for artwork without.
        if (PngBitsPerPixel(path) != (art->Alpha ? 32 : 24))
            fault(path.toStdString() + ": not " + (art->Alpha ? "32" : "24") + " bits per pixel");
        const double share = DifferentShare(committed, drawn);
        // More than a quarter of the pixels differing is a fault. A smaller nonzero share is only
        // printed as a percentage on standard output and does not change the exit status.
        if (share > 0.25)
            fault(path.toStdString() + ": another picture than the one drawn now");
        else if (share > 0)
            std::printf("qxartwork: %s: %.2f %% of the pixels render differently here\n",
                        path.toStdString().c_str(), share * 100);
    }
    if (faults)
        std::fprintf(stderr, "qxartwork: run tools/artwork/regenerate and commit its output\n");
    return faults ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[]) {
    // The offscreen platform lets the tool run without a display; a platform the caller set is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so none of the options below are taken by Qt.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    if (argc < 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        int status = 0;
        // The options run in the order given, and several may be combined. The results of
        // --check-resources are OR-ed together, while the first thrown error stops the remaining
        // options.
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (option == "--help" || option == "-h") {
                std::fputs(Usage, stdout);
                continue;
            }
            if (option == "--list") {
                for (const TArtwork &art : ArtworkCatalog())
                    std::printf("%s %dx%d%s\n", art.Name.c_str(), art.Width, art.Height,
                                art.Alpha ? " alpha" : "");
                continue;
            }
            // Every option except --help and --list takes the next word as its value; an option
            // left without one ends the run with status 2.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qxartwork: %s needs an argument\n%s", option.c_str(), Usage);
                return 2;
            }
            const QString value = QString::fromLocal8Bit(argv[++i]);
            if (option == "--resources")
                WriteResources(value);
            else if (option == "--contact-sheet")
                Save(DrawContactSheet(ArtworkCatalog()).convertToFormat(QImage::Format_RGB888), value);
            else if (option == "--icons")
                WriteIcons(value);
            else if (option == "--samples")
                WriteSamples(value);
            else if (option == "--check-resources")
                status |= CheckResources(value);
            else {
                // An unknown option ends the run with status 2 even when earlier options have
                // already written files.
                std::fprintf(stderr, "qxartwork: unknown option %s\n%s", option.c_str(), Usage);
                return 2;
            }
        }
        return status;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "qxartwork: %s\n", error.what());
        return 1;
    }
}
