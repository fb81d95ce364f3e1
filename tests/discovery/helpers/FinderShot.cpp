// Shows the pad finder during a search for an emulated Lirra pad and takes a picture of its window
// in the middle of the wait. Under an X server (xvfb-run) the picture is taken from the screen with
// ImageMagick's `import`; elsewhere the window is rendered into the file.
//
//     xvfb-run -a umockdev-wrapper qx_finder_shot docs/padfinder.png
#include "discovery/DlgPadFinder.h"
#include "pad/HidGlobals.h"
#include "padsim/PadModel.h"
#include "padsim/PadTestbed.h"
#include "platform/EventPump.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>

namespace {

class TPump final : public TEventPump {
public:
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    bool Terminating() const override { return false; }
    void RequestTerminate() override {}
};

bool TakeShot(TFormPadFinder &finder, const QString &file) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QString window = QStringLiteral("0x%1").arg(finder.winId(), 0, 16);
        return QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), window, file}) == 0;
    }
    return finder.grab().save(file);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE.png\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    InitHidGlobals();
    TPump pump;
    SetEventPump(&pump);

    TPadOptions options;
    options.Type = ptLirraPad;
    TPadModel pad(options);
    TPadTestbed testbed;
    // The pad's bus requests run on this thread, where the HID layer reads sysfs.
    std::mutex busMutex;
    std::deque<std::function<void()>> busRequests;
    testbed.SetBusExecutor([&](std::function<void()> request) {
        const std::lock_guard lock(busMutex);
        busRequests.push_back(std::move(request));
    });
    QTimer busTimer;
    QObject::connect(&busTimer, &QTimer::timeout, [&] {
        std::deque<std::function<void()>> requests;
        {
            const std::lock_guard lock(busMutex);
            requests.swap(busRequests);
        }
        for (auto &request : requests)
            request();
    });
    busTimer.start(1);
    testbed.AddPad(pad);

    int result = 1;
    {
        TFormPadFinder finder;
        // The pause before the controller is rebuilt takes 2 s; two ticks of the slide show later
        // the wait is well under way.
        QTimer::singleShot(4300, [&] {
            if (TakeShot(finder, file))
                result = 0;
        });
        finder.FindPadHandle(PadTypeBit(ptLirraPad) | PadTypeBit(ptWennaPad) | PadTypeBit(ptZeltoPad), false);
        std::printf("status %d, endpoints %zu\n", SharedPadState.Status, HidEndPoints->size());
    }
    SetEventPump(nullptr);
    FinalizeHidGlobals();
    return result;
}
