/*
 * Builds qxpad's JSON documents with Qt's JSON classes and reports failures. A process-wide flag,
 * set from the command line, decides whether ReportFailure adds the error document on standard
 * output next to its line on standard error. InfoJson, ListJson and PadsJson each build one
 * indented document, and absent optional values become JSON null through OrNull.
 */
#include "QxpadJson.h"

#include "platform/Terminal.h"
#include "platform/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdio>
#include <type_traits>

namespace {

// Stays false until SetJsonOutput runs, so a failure reported before that prints only the line on
// standard error.
bool JsonOn = false;

QString Text(const std::string &Value) {
    return QString::fromStdString(Value);
}

// Strings are turned into QString; other types, int in this file, convert to QJsonValue directly.
template <typename T> QJsonValue OrNull(const std::optional<T> &Value) {
    if (!Value)
        return QJsonValue(QJsonValue::Null);
    if constexpr (std::is_same_v<T, std::string>)
        return Text(*Value);
    else
        return *Value;
}

std::string Document(const QJsonObject &Object) {
    return QJsonDocument(Object).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace

void SetJsonOutput(bool On) {
    JsonOn = On;
}

bool JsonOutput() {
    return JsonOn;
}

std::string InfoJson(const TQxpadInfo &Info) {
    QJsonObject object{
        {"type", Text(Info.Type)}, {"serial", Text(Info.Serial)}, {"endpoints", Info.Endpoints}};
    // Manufacturer appears only inside the firmware object; without firmware the whole entry is
    // null, even if a manufacturer is known.
    if (Info.Firmware)
        object.insert("firmware", QJsonObject{{"version", Text(*Info.Firmware)},
                                              {"manufacturer", OrNull(Info.Manufacturer)}});
    else
        object.insert("firmware", QJsonValue(QJsonValue::Null));
    object.insert("minimalBrightness", OrNull(Info.MinimalBrightness));
    object.insert("mode", OrNull(Info.Mode));
    return Document(object);
}

std::string ListJson(const std::vector<TFileDescriptor> &Files) {
    QJsonArray files;
    for (const TFileDescriptor &entry : Files)
        files.append(QJsonObject{{"name", Text(entry.FName)}, {"size", entry.Size}});
    return Document(QJsonObject{{"files", files}});
}

std::string UsbIdsText(int VendorID, int ProductID) {
    // Each id becomes four lower-case hex digits padded with zeros: 0x1c and 0x2 give "001c:0002".
    return QStringLiteral("%1:%2")
        .arg(VendorID, 4, 16, QLatin1Char('0'))
        .arg(ProductID, 4, 16, QLatin1Char('0'))
        .toStdString();
}

std::string PadsJson(const std::vector<TQxpadPad> &Pads) {
    QJsonArray pads;
    for (const TQxpadPad &pad : Pads)
        pads.append(QJsonObject{{"serial", Text(pad.Serial)},
                                {"usb", Text(UsbIdsText(pad.VendorID, pad.ProductID))},
                                {"type", Text(pad.Type)},
                                {"firmware", OrNull(pad.Firmware)}});
    return Document(QJsonObject{{"pads", pads}});
}

std::string ErrorJson(const std::string &Text, int Exit) {
    return Document(QJsonObject{{"error", QString::fromStdString(Text)}, {"exit", Exit}});
}

int ReportFailure(const std::string &Text, int Exit) {
    // On a terminal the line starts on a clean line: a transfer's progress line may stand there.
    if (StandardErrorIsTerminal())
        std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "qxpad: %s\n", TerminalText(Text).c_str());
    if (JsonOn)
        std::fputs(ErrorJson(Text, Exit).c_str(), stdout);
    return Exit;
}
