#include "app/DlgPicInfo.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "pad/Hidutilitys.h"
#include "platform/BitmapResources.h"
#include "platform/TextUnits.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>

#include <array>

#include <cstdio>
#include <limits>

TFormPicInfo *FormPicInfo = nullptr;

namespace {

constexpr char PromoMarker[] = "PromoScreen";
// What a firmware record holds when the pad did not answer the version command.
constexpr std::int32_t VersionNotRead = std::numeric_limits<std::int32_t>::min();

struct TSlotRow {
    const char *Name;
    int Width;
    int Height;
    bool Transparent;
};

using TSlotRows = std::array<TSlotRow, PicInfoRowCount>;

constexpr TSlotRows Rows4x3Older{{{"PromoScreen1.img", 640, 480, false},
                                  {"PromoScreen2.img", 640, 480, false},
                                  {"PromoScreen3.img", 640, 480, false},
                                  {"PromoScreen4.img", 640, 480, false},
                                  {"SignInput.img", 640, 170, false},
                                  {"SignInfoBg.img", 640, 310, false},
                                  {"SignInfoFg.img", 640, 310, false}}};
constexpr TSlotRows Rows4x3Newer{{{"PromoScreen1.img", 640, 480, false},
                                  {"PromoScreen2.img", 640, 480, false},
                                  {"PromoScreen3.img", 640, 480, false},
                                  {"PromoScreen4.img", 640, 480, false},
                                  {"SignInput.qxi", 640, 170, false},
                                  {"SignInfoBg.qxi", 640, 310, false},
                                  {"SignInfoFg.qxi", 640, 310, false}}};
constexpr TSlotRows Rows16x9Older{{{"PromoScreen1.img", 480, 272, false},
                                   {"PromoScreen2.img", 480, 272, false},
                                   {"PromoScreen3.img", 480, 272, false},
                                   {"PromoScreen4.img", 480, 272, false},
                                   {"SignInput.img", 480, 272, false},
                                   {"g8SignInfoBg.img", 480, 272, false},
                                   {"g8SignInfoFg.img", 640, 310, false}}};
constexpr TSlotRows Rows16x9Newer{{{"PromoScreen1.img", 480, 272, false},
                                   {"PromoScreen2.img", 480, 272, false},
                                   {"PromoScreen3.img", 480, 272, false},
                                   {"PromoScreen4.img", 480, 272, false},
                                   {"SignInput.qxi", 480, 272, false},
                                   {"SignInfoBg.qxi", 640, 310, false},
                                   {"SignInfoFg.qxi", 480, 272, true}}};

// The name without its extension: everything from the last "." of the last path part on is dropped.
std::string WithoutExtension(const std::string &Name) {
    const auto dot = Name.rfind('.');
    const auto slash = Name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Name;
    return Name.substr(0, dot);
}

bool IsPromoName(const std::string &Name) {
    return Name.find(PromoMarker) != std::string::npos;
}

std::string PromoFileName(std::uint32_t Number) {
    char text[32];
    std::snprintf(text, sizeof text, "PromoScreen%d.img", static_cast<int>(Number));
    return text;
}

} // namespace

bool IsOlderFirmware(const TFirmwareInfo &Info) {
    return Info.major < 5 && Info.revision < 1423;
}

std::vector<TFileDescriptor> PicInfoSlotTable(TPadType PadType, bool OlderFirmware) {
    const TSlotRows &rows = PadType == ptLirraPad ? (OlderFirmware ? Rows4x3Older : Rows4x3Newer)
                                                  : (OlderFirmware ? Rows16x9Older : Rows16x9Newer);
    std::vector<TFileDescriptor> table;
    for (const TSlotRow &row : rows) {
        TFileDescriptor d;
        d.FName = row.Name;
        d.Width = row.Width;
        d.Height = row.Height;
        d.Transparent = row.Transparent;
        table.push_back(d);
    }
    return table;
}

TFormPicInfo::TFormPicInfo(QWidget *Parent) : QDialog(Parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(248, 200);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);
    setAutoFillBackground(true);

    img1 = new QLabel(this);
    img1->setObjectName("img1");
    img1->setGeometry(26, 16, 195, 169);
    img1->setScaledContents(false);
    img1->setAlignment(Qt::AlignCenter);
    img1->installEventFilter(this);

    FormCreate();
}

TFormPicInfo::~TFormPicInfo() = default;

void TFormPicInfo::FormCreate() {
    FDoJobFlage = ProgramArguments().empty() ? FLAGE_UPLOAD : FLAGE_UNKNOWN;
    FlastImageID = 1;
    FVBrightness = -1;
    FPBrightness = false;
    FNeedToReset = false;
}

void TFormPicInfo::FormShow() {
    try {
        const char *name = nullptr;
        switch (GetPadType()) {
        case ptLirraPad:
            name = "PROMO_SIZE_4X3";
            break;
        case ptWennaPad:
        case ptZeltoPad:
            name = "PROMO_SIZE_16X9";
            break;
        default:
            return;
        }
        const QImage picture = LoadBitmapResource(name);
        if (picture.isNull()) {
            LogMessage(1, std::string("TFormPicInfo.FormShow:: bitmap resource ") + name + " not found");
            return;
        }
        img1->setPixmap(QPixmap::fromImage(picture));
        // Sized to its picture, kept at its place.
        img1->resize(picture.size());
    } catch (const std::exception &error) {
        LogExceptionLines("TFormPicInfo.FormShow", ExceptionClassName(error), error.what());
    }
}

void TFormPicInfo::img1Click() {
    close();
}

void TFormPicInfo::showEvent(QShowEvent *Event) {
    QDialog::showEvent(Event);
    if (Event->spontaneous())
        return;
    FormShow();
    const QWidget *owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner != nullptr)
        area = owner->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}

bool TFormPicInfo::eventFilter(QObject *Watched, QEvent *Event) {
    if (Watched == img1 && Event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::LeftButton && img1->rect().contains(mouse->position().toPoint())) {
            img1Click();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TFormPicInfo::Initialize() {
    FFileInfo.clear();
    FHeld.clear();
    TFirmwareInfo firmware;
    firmware.major = VersionNotRead;
    firmware.revision = VersionNotRead;
    try {
        cmdGetVersionInfo(firmware);
    } catch (const std::exception &error) {
        LogExceptionLines("TFormPicInfo.Initialize", ExceptionClassName(error), error.what());
    }
    bool older = true;
    if (firmware.major == VersionNotRead && firmware.revision == VersionNotRead) {
        LogMessage(1, "TFormPicInfo.Initialize:: the pad's firmware version could not be read; "
                      "the picture names of older firmware are used");
    } else {
        older = IsOlderFirmware(firmware);
    }
    for (const TFileDescriptor &row : PicInfoSlotTable(GetPadType(), older))
        AddNewFileInfo(row.FName, row.Width, row.Height, row.Transparent);
}

std::int32_t TFormPicInfo::SetPadBrightness() {
    if (FVBrightness == -1) {
        LogMessage(0, "Note: Brightness will not be changed!");
    } else {
        LogMessage(0, "Note: Brightness will be changed! --> " + std::to_string(FVBrightness));
    }
    std::int32_t result = 0;
    if (static_cast<std::uint32_t>(FVBrightness) <= 100) {
        result = cmdSetBrightness(static_cast<std::uint8_t>(FVBrightness));
    } else if (FVBrightness != -1) {
        LogMessage(1, "SetPadBrightness:: the brightness " + std::to_string(FVBrightness) +
                          " lies outside 0 to 100 and was not applied");
    }
    if (result == 0 && FPBrightness)
        result = cmdSetPersistBrightnes(1, static_cast<std::uint8_t>(FVBrightness & 0xFF));
    return result;
}

int TFormPicInfo::EnabledPromoRows() const {
    int count = 0;
    for (const TFileDescriptor &row : FFileInfo)
        if (row.Enabled && IsPromoName(row.FName))
            ++count;
    return count;
}

bool TFormPicInfo::NumberHeld(std::uint32_t Number) const {
    const std::string name = WithoutExtension(PromoFileName(Number));
    for (std::size_t i = 0; i < FFileInfo.size(); ++i)
        if (RowHeld(static_cast<int>(i)) && SameTextAscii(WithoutExtension(FFileInfo[i].FName), name))
            return true;
    return false;
}

bool TFormPicInfo::ImageCanBeDeleted(int Fid) const {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return false;
    if (FDoJobFlage != FLAGE_UPLOAD || RowHeld(Fid))
        return false;
    return Fid >= EnabledPromoRows() && FindPadFile(FFileInfo[Fid].FName, true) >= 0;
}

std::string TFormPicInfo::GetNextImageName(int Fid) {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return std::string();
    const TFileDescriptor &row = FFileInfo[Fid];
    if (FDoJobFlage != FLAGE_UPLOAD || !IsPromoName(row.FName) || RowHeld(Fid))
        return row.FName;
    while (NumberHeld(FlastImageID))
        ++FlastImageID;
    const std::string name = PromoFileName(FlastImageID);
    if (row.Enabled)
        ++FlastImageID;
    return name;
}

int TFormPicInfo::GetFileInfoIndex(const std::string &fname) const {
    const std::string key = WithoutExtension(fname);
    for (std::size_t i = 0; i < FFileInfo.size(); ++i)
        if (SameTextAscii(WithoutExtension(FFileInfo[i].FName), key))
            return static_cast<int>(i);
    return -1;
}

int TFormPicInfo::AddNewFileInfo(const std::string &Fname, int width, int height, bool transparent) {
    TFileDescriptor row;
    row.FName = ShortText(Fname);
    row.Width = width;
    row.Height = height;
    row.Transparent = transparent;
    FFileInfo.push_back(row);
    return static_cast<int>(FFileInfo.size()) - 1;
}

int TFormPicInfo::OverWriteFileInfo(const std::string &key, const std::string &FName, bool enabled,
                                    bool transparent) {
    int index = GetFileInfoIndex(key);
    if (index < 0) {
        FFileInfo.emplace_back();
        index = static_cast<int>(FFileInfo.size()) - 1;
    }
    TFileDescriptor &row = FFileInfo[index];
    row.FName = ShortText(FName);
    row.Enabled = enabled;
    row.Transparent = transparent;
    return index;
}

void TFormPicInfo::SetRowHeld(int Fid, bool Held) {
    if (Fid < 0 || static_cast<std::size_t>(Fid) >= FFileInfo.size())
        return;
    if (FHeld.size() < FFileInfo.size())
        FHeld.resize(FFileInfo.size(), false);
    FHeld[Fid] = Held;
}

bool TFormPicInfo::RowHeld(int Fid) const {
    return Fid >= 0 && static_cast<std::size_t>(Fid) < FHeld.size() &&
           static_cast<std::size_t>(Fid) < FFileInfo.size() && FHeld[Fid];
}
