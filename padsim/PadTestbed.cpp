// Each interface of a pad is a hidraw node whose ioctls, reads and writes umockdev hands to us on
// its own thread; we pass them on to a worker thread per interface, so that the interfaces of a pad
// work in parallel and a slow report (USB timing) holds up only its own interface.
#include "padsim/PadTestbed.h"

#include <linux/hidraw.h>
#include <linux/input.h>
#include <umockdev.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <thread>

namespace {

// A vendor-defined collection with 64-byte input, output and feature reports and no report ids.
constexpr std::uint8_t ReportDescriptor[] = {
    0x06, 0x00, 0xFF,       // usage page (vendor defined 0xFF00)
    0x09, 0x01,             // usage 1
    0xA1, 0x01,             // collection (application)
    0x15, 0x00,             //   logical minimum 0
    0x26, 0xFF, 0x00,       //   logical maximum 255
    0x75, 0x08,             //   report size 8
    0x95, 0x40,             //   report count 64
    0x09, 0x01, 0x81, 0x02, //   usage 1, input (data, variable, absolute)
    0x09, 0x01, 0x91, 0x02, //   usage 1, output
    0x09, 0x01, 0xB1, 0x02, //   usage 1, feature
    0xC0,                   // end collection
};
constexpr int HidrawMajor = 243;
// The pad's one configuration.
constexpr int Configuration = 1;

// One plug-in of a pad: requests on nodes of an earlier plug-in fail, as on a real device whose
// nodes are gone.
struct TPlugLife {
    std::atomic<bool> Present{true};
};

enum TRequestKind { rkSetFeature, rkGetFeature, rkRead, rkWrite };

struct TRequest {
    TRequestKind Kind = rkRead;
    UMockdevIoctlClient *Client = nullptr; // referenced until completed
    UMockdevIoctlData *Buffer = nullptr;   // the resolved ioctl buffer (feature reports), referenced
    GMainContext *Context = nullptr;       // the test bed thread's context, referenced
    std::shared_ptr<TPlugLife> Life;
    // When the host's request reached the test bed: the frame it arrived in is the first it can use.
    std::chrono::steady_clock::time_point Arrival;
};

gboolean UnrefLater(gpointer object) {
    g_object_unref(object);
    return G_SOURCE_REMOVE;
}

// Completes a request handed to a worker. The client is released on the test bed's thread after the
// completion umockdev queues there, so that it is still alive when that completion runs.
void Finish(TRequest &request, long result, int error) {
    if (request.Buffer)
        g_object_unref(request.Buffer);
    umockdev_ioctl_client_complete(request.Client, result, error);
    g_main_context_invoke(request.Context, UnrefLater, request.Client);
    g_main_context_unref(request.Context);
    request = TRequest{};
}

int FailureErrno(TRequestKind kind) {
    return kind == rkRead ? EIO : ENODEV;
}

class TInterfaceWorker {
public:
    TInterfaceWorker(IPadDevice &pad, int iface) : FPad(pad), FInterface(iface) {
        FThread = std::thread([this] { Run(); });
    }
    ~TInterfaceWorker() { Stop(); }

    void Submit(TRequest request) {
        {
            std::lock_guard lock(FMutex);
            if (!FStopped) {
                FQueue.push_back(std::move(request));
                FWake.notify_one();
                return;
            }
        }
        Finish(request, -1, FailureErrno(request.Kind));
    }

    // Fails what is still queued and ends the thread; the pad is not called afterwards.
    void Stop() {
        {
            std::lock_guard lock(FMutex);
            if (FStopped)
                return;
            FStopped = true;
            FWake.notify_one();
        }
        FThread.join();
        for (auto &request : FQueue)
            Finish(request, -1, FailureErrno(request.Kind));
        FQueue.clear();
    }

private:
    void Run() {
        for (;;) {
            TRequest request;
            {
                std::unique_lock lock(FMutex);
                FWake.wait(lock, [this] { return FStopped || !FQueue.empty(); });
                if (FStopped)
                    return;
                request = std::move(FQueue.front());
                FQueue.pop_front();
            }
            Serve(request);
        }
    }

    // A full-speed link runs on 1 ms frames, one clock for all interfaces, and an interface moves
    // at most one report per frame: a report that arrives during a frame completes at the frame's
    // end, or at the end of the next frame this interface has free. The pad's own work happens
    // within the frame, so a host that sends as soon as the last report completed gets a report
    // through in every frame.
    std::optional<std::chrono::steady_clock::time_point>
    ClaimFrame(std::chrono::steady_clock::time_point arrival) {
        if (!FPad.UsbTiming())
            return std::nullopt;
        using namespace std::chrono;
        const auto sinceEpoch = arrival.time_since_epoch();
        auto frameEnd = steady_clock::time_point(duration_cast<milliseconds>(sinceEpoch) + milliseconds(1));
        if (frameEnd <= FLastFrameEnd)
            frameEnd = FLastFrameEnd + milliseconds(1);
        FLastFrameEnd = frameEnd;
        return frameEnd;
    }

    static void CompleteAt(const std::optional<std::chrono::steady_clock::time_point> &frameEnd) {
        if (frameEnd)
            std::this_thread::sleep_until(*frameEnd);
    }

    // The errno with which the pad refuses a feature or output report, 0 when it takes it.
    int Refusal(const TRequest &request) const {
        if (request.Kind == rkRead)
            return 0;
        const UMockdevIoctlData *data =
            request.Kind == rkWrite ? umockdev_ioctl_client_get_arg(request.Client) : request.Buffer;
        const std::span<const std::uint8_t> report(static_cast<const std::uint8_t *>(data->data),
                                                   static_cast<std::size_t>(data->data_len));
        const TPadTransfer kind = request.Kind == rkSetFeature   ? TPadTransfer::trSetFeature
                                  : request.Kind == rkGetFeature ? TPadTransfer::trGetFeature
                                                                 : TPadTransfer::trOutput;
        return FPad.ReportError(kind, FInterface, report);
    }

    void Serve(TRequest &request) {
        if (!request.Life->Present) {
            Finish(request, -1, FailureErrno(request.Kind));
            return;
        }
        if (const int error = Refusal(request)) {
            Finish(request, -1, error);
            return;
        }
        switch (request.Kind) {
        case rkSetFeature: {
            auto *data = static_cast<std::uint8_t *>(request.Buffer->data);
            const auto length = static_cast<std::size_t>(request.Buffer->data_len);
            const auto frameEnd = ClaimFrame(request.Arrival);
            FPad.SetFeature(FInterface, std::span<const std::uint8_t>(data, length));
            CompleteAt(frameEnd);
            Finish(request, static_cast<long>(length), 0);
            return;
        }
        case rkGetFeature: {
            const auto frameEnd = ClaimFrame(request.Arrival);
            const auto report = FPad.GetFeature(FInterface);
            const auto length = std::min(report.size(), static_cast<std::size_t>(request.Buffer->data_len));
            std::memcpy(request.Buffer->data, report.data(), length);
            CompleteAt(frameEnd);
            Finish(request, static_cast<long>(length), 0);
            return;
        }
        case rkWrite: {
            UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(request.Client);
            const auto length = static_cast<std::size_t>(arg->data_len);
            const auto frameEnd = ClaimFrame(request.Arrival);
            const bool taken = FPad.Output(
                FInterface, std::span<const std::uint8_t>(static_cast<std::uint8_t *>(arg->data), length));
            CompleteAt(frameEnd);
            if (taken)
                Finish(request, static_cast<long>(length), 0);
            else
                Finish(request, -1, EIO);
            return;
        }
        case rkRead: {
            // A read with no report pending answers at once, so that a polling host is never held.
            auto report = FPad.ReadInput(FInterface);
            if (!report) {
                Finish(request, -1, EAGAIN);
                return;
            }
            UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(request.Client);
            const auto length = std::min(report->size(), static_cast<std::size_t>(arg->data_len));
            CompleteAt(ClaimFrame(request.Arrival));
            umockdev_ioctl_data_update(arg, 0, report->data(), static_cast<gint>(length));
            Finish(request, static_cast<long>(length), 0);
            return;
        }
        }
    }

    IPadDevice &FPad;
    const int FInterface;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TRequest> FQueue;
    bool FStopped = false;
    std::chrono::steady_clock::time_point FLastFrameEnd{};
    std::thread FThread;
};

// What the signal handlers of one node need; kept, and attached, until the test bed ends: a client
// that still holds an old node open, or has a request on it in flight, keeps reaching its handler,
// which fails the request (the plug-in's life is over) as a kernel fails one on a removed node.
struct TNodeBinding {
    std::string Node; // "/dev/hidrawN"
    std::shared_ptr<TInterfaceWorker> Worker;
    std::shared_ptr<TPlugLife> Life;
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    UMockdevIoctlBase *Handler = nullptr;
};

// Resolves the client's buffer of an ioctl; null when the client's pointer is bad.
UMockdevIoctlData *ResolveArgument(UMockdevIoctlClient *client, std::size_t size) {
    GError *error = nullptr;
    UMockdevIoctlData *data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
    if (error)
        g_error_free(error);
    return data;
}

template <typename T> bool AnswerWith(UMockdevIoctlClient *client, const T &value) {
    UMockdevIoctlData *data = ResolveArgument(client, sizeof(T));
    if (!data) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return true;
    }
    std::memcpy(data->data, &value, sizeof(T));
    g_object_unref(data);
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

void Queue(TNodeBinding &binding, UMockdevIoctlClient *client, TRequestKind kind, UMockdevIoctlData *buffer) {
    TRequest request;
    request.Kind = kind;
    request.Client = static_cast<UMockdevIoctlClient *>(g_object_ref(client));
    request.Buffer = buffer;
    request.Context = g_main_context_ref_thread_default();
    request.Life = binding.Life;
    request.Arrival = std::chrono::steady_clock::now();
    binding.Worker->Submit(std::move(request));
}

gboolean HandleIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer user) {
    auto &binding = *static_cast<TNodeBinding *>(user);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    if (_IOC_TYPE(request) != 'H') {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }
    if (!binding.Life->Present) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    const unsigned nr = _IOC_NR(request);
    if (nr == _IOC_NR(HIDIOCGRDESCSIZE))
        return AnswerWith(client, static_cast<int>(sizeof(ReportDescriptor)));
    if (nr == _IOC_NR(HIDIOCGRDESC)) {
        hidraw_report_descriptor descriptor{};
        descriptor.size = sizeof(ReportDescriptor);
        std::memcpy(descriptor.value, ReportDescriptor, sizeof(ReportDescriptor));
        return AnswerWith(client, descriptor);
    }
    if (nr == _IOC_NR(HIDIOCGRAWINFO)) {
        hidraw_devinfo info{};
        info.bustype = BUS_USB;
        info.vendor = static_cast<__s16>(binding.VendorId);
        info.product = static_cast<__s16>(binding.ProductId);
        return AnswerWith(client, info);
    }
    if (nr == _IOC_NR(HIDIOCSFEATURE(0)) || nr == _IOC_NR(HIDIOCGFEATURE(0))) {
        const std::size_t size = _IOC_SIZE(request);
        UMockdevIoctlData *buffer = size ? ResolveArgument(client, size) : nullptr;
        if (!buffer) {
            umockdev_ioctl_client_complete(client, -1, size ? EFAULT : EINVAL);
            return TRUE;
        }
        Queue(binding, client, nr == _IOC_NR(HIDIOCSFEATURE(0)) ? rkSetFeature : rkGetFeature, buffer);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
}

gboolean HandleRead(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer user) {
    auto &binding = *static_cast<TNodeBinding *>(user);
    if (!binding.Life->Present)
        umockdev_ioctl_client_complete(client, -1, EIO);
    else
        Queue(binding, client, rkRead, nullptr);
    return TRUE;
}

gboolean HandleWrite(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer user) {
    auto &binding = *static_cast<TNodeBinding *>(user);
    if (!binding.Life->Present)
        umockdev_ioctl_client_complete(client, -1, ENODEV);
    else
        Queue(binding, client, rkWrite, nullptr);
    return TRUE;
}

// Attribute values ("A:" lines) are unescaped by umockdev; property values ("E:") are taken as they
// are. Neither may hold a line break.
std::string AttributeText(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string PropertyText(const std::string &text) {
    std::string out = text;
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

std::string Hex(unsigned value, int digits, bool upper) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, upper ? "%0*X" : "%0*x", digits, value);
    return buffer;
}

} // namespace

struct TPadTestbed::TImpl : std::enable_shared_from_this<TPadTestbed::TImpl> {
    struct TPad {
        IPadDevice *Device = nullptr;
        int Port = 0;
        std::vector<int> Nodes; // hidraw numbers, one per interface
        std::vector<std::shared_ptr<TInterfaceWorker>> Workers;
        std::shared_ptr<TPlugLife> Life;
        bool Plugged = false;
        std::string UsbPath; // "/devices/..." of the usb_device record
        // The records of the current plug-in: per interface its hidraw and hid record (once
        // presented) and its interface record, in interface order; then the USB device's. Each child
        // comes before its parent, and the interfaces leave in their order, as from a kernel.
        std::vector<std::vector<std::string>> InterfaceRecords;
        TPadArrival Arrival;
        std::mt19937 Shuffle;
        std::vector<int> Order; // the interfaces in the order the current plug-in presents them
    };
    // One interface's hid and hidraw records, due at a time of the plug-in Life.
    struct TPresentation {
        std::chrono::steady_clock::time_point Due;
        int Pad = 0;
        std::shared_ptr<TPlugLife> Life;
        int Interface = 0;
    };

    UMockdevTestbed *FTestbed = nullptr;
    mutable std::mutex FMutex;
    bool FClosed = false;
    TBusExecutor FExecutor;
    int FNextNode = 0;
    int FLastDevnum = 1; // the root hub's
    std::vector<TPad> FPads;
    std::vector<std::unique_ptr<TNodeBinding>> FBindings;

    // The later interfaces of a plug-in wait here for their time; a thread of their own hands each
    // to the bus executor (or presents it itself when there is none).
    std::mutex FPresentMutex;
    std::condition_variable FPresentWake;
    std::vector<TPresentation> FPresentations;
    bool FPresentStop = false;
    std::thread FPresenter;

    TPad &PadAt(int pad) {
        if (pad < 0 || pad >= static_cast<int>(FPads.size()))
            throw std::out_of_range("no such pad in the test bed");
        return FPads[static_cast<std::size_t>(pad)];
    }

    // Runs a bus change where the pad's own requests run (see SetBusExecutor); not under FMutex.
    void RunOnBus(std::function<void()> run) {
        TBusExecutor executor;
        {
            std::lock_guard lock(FMutex);
            executor = FExecutor;
        }
        if (executor)
            executor(std::move(run));
        else
            run();
    }

    std::vector<int> NextOrder(TPad &pad, std::size_t count) {
        std::vector<int> order(count);
        std::iota(order.begin(), order.end(), 0);
        if (pad.Arrival.Order == aoReverse)
            std::reverse(order.begin(), order.end());
        else if (pad.Arrival.Order == aoShuffle && count > 1)
            do
                std::shuffle(order.begin(), order.end(), pad.Shuffle);
            while (std::is_sorted(order.begin(), order.end()));
        return order;
    }

    // The hid record of one interface and its hidraw record below it.
    static std::string InterfaceHidRecords(const TPad &pad, const TPadUsbIdentity &identity, int iface,
                                           std::string &hidPath, std::string &hidrawPath) {
        const int node = pad.Nodes[static_cast<std::size_t>(iface)];
        const std::string name = "hidraw" + std::to_string(node);
        const std::string devnode = "/dev/" + name;
        hidPath = InterfacePath(pad, iface) + "/0003:" + Hex(identity.VendorId, 4, true) + ":" +
                  Hex(identity.ProductId, 4, true) + "." + Hex(static_cast<unsigned>(node + 1), 4, true);
        hidrawPath = hidPath + "/hidraw/" + name;
        // Node contents make umockdev create a plain file instead of a pty, so that the same
        // node can be created again when the pad comes back.
        // The "device" link lets hidapi's filtered enumeration read the hid record's uevent.
        return "P: " + hidPath + "\nE: SUBSYSTEM=hid\nE: DRIVER=hid-generic\nE: HID_ID=0003:0000" +
               Hex(identity.VendorId, 4, true) + ":0000" + Hex(identity.ProductId, 4, true) +
               "\nE: HID_NAME=" + PropertyText(identity.Manufacturer + " " + identity.Product) +
               "\nE: HID_UNIQ=" + PropertyText(identity.Serial) + "\n\n" + "P: " + hidrawPath +
               "\nN: " + name + "=00\nL: device=../../" + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=" + devnode +
               "\nE: MAJOR=" + std::to_string(HidrawMajor) + "\nE: MINOR=" + std::to_string(node) +
               "\nA: dev=" + std::to_string(HidrawMajor) + ":" + std::to_string(node) + "\n\n";
    }

    static std::string InterfacePath(const TPad &pad, int iface) {
        const std::string port = std::to_string(pad.Port);
        return pad.UsbPath + "/1-" + port + ":" + std::to_string(Configuration) + "." + std::to_string(iface);
    }

    void AddRecords(const std::string &records) {
        GError *error = nullptr;
        if (!umockdev_testbed_add_from_string(FTestbed, records.c_str(), &error)) {
            const std::string message = error ? error->message : "unknown error";
            if (error)
                g_error_free(error);
            throw std::runtime_error("cannot add the pad's devices: " + message);
        }
    }

    // Adds an interface's hid and hidraw records when the plug-in Life is still the pad's.
    void PresentLocked(const TPresentation &presentation) {
        if (FClosed)
            return;
        TPad &pad = PadAt(presentation.Pad);
        if (!pad.Plugged || pad.Life != presentation.Life)
            return;
        std::string hidPath;
        std::string hidrawPath;
        AddRecords(
            InterfaceHidRecords(pad, pad.Device->Identity(), presentation.Interface, hidPath, hidrawPath));
        auto &paths = pad.InterfaceRecords[static_cast<std::size_t>(presentation.Interface)];
        paths.insert(paths.begin(), {hidrawPath, hidPath});
    }

    void Schedule(TPresentation presentation) {
        std::lock_guard lock(FPresentMutex);
        if (FPresentStop)
            return;
        FPresentations.push_back(std::move(presentation));
        if (!FPresenter.joinable())
            FPresenter = std::thread([this] { PresentLoop(); });
        FPresentWake.notify_one();
    }

    void PresentLoop() {
        std::unique_lock lock(FPresentMutex);
        while (!FPresentStop) {
            if (FPresentations.empty()) {
                FPresentWake.wait(lock);
                continue;
            }
            const auto next = std::min_element(
                FPresentations.begin(), FPresentations.end(),
                [](const TPresentation &a, const TPresentation &b) { return a.Due < b.Due; });
            // A copy: while the wait lets the lock go, a new presentation may move the list's elements.
            const auto nextDue = next->Due;
            if (std::chrono::steady_clock::now() < nextDue) {
                FPresentWake.wait_until(lock, nextDue);
                continue;
            }
            const TPresentation due = std::move(*next);
            FPresentations.erase(next);
            lock.unlock();
            RunOnBus([impl = weak_from_this(), due] {
                if (auto self = impl.lock()) {
                    std::lock_guard guard(self->FMutex);
                    try {
                        self->PresentLocked(due);
                    } catch (const std::exception &error) {
                        std::fprintf(stderr, "padsim: %s\n", error.what());
                    }
                }
            });
            lock.lock();
        }
    }

    void StopPresenter() {
        {
            std::lock_guard lock(FPresentMutex);
            FPresentStop = true;
            FPresentations.clear();
            FPresentWake.notify_one();
        }
        if (FPresenter.joinable())
            FPresenter.join();
    }

    void PlugLocked(int index) {
        TPad &pad = PadAt(index);
        if (FClosed || pad.Plugged)
            return;
        const TPadUsbIdentity identity = pad.Device->Identity();
        const std::size_t count = std::max<std::size_t>(1, identity.InterfaceNames.size());
        // Like a kernel, every plug-in gets new hidraw numbers (the old nodes may still be open),
        // new hid device paths and a new device number; the worker of an interface stays.
        pad.Nodes.clear();
        while (pad.Nodes.size() < count)
            pad.Nodes.push_back(FNextNode++);
        while (pad.Workers.size() < count)
            pad.Workers.push_back(
                std::make_shared<TInterfaceWorker>(*pad.Device, static_cast<int>(pad.Workers.size())));
        const int devnum = ++FLastDevnum;
        pad.Life = std::make_shared<TPlugLife>();

        const std::string vid = Hex(identity.VendorId, 4, false);
        const std::string pid = Hex(identity.ProductId, 4, false);
        const std::string port = std::to_string(pad.Port);
        pad.UsbPath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + port;
        char interfaceCount[8];
        std::snprintf(interfaceCount, sizeof interfaceCount, "%2zu", count); // as the kernel writes it
        std::string records = "P: " + pad.UsbPath + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" +
                              "E: PRODUCT=" + Hex(identity.VendorId, 1, false) + "/" +
                              Hex(identity.ProductId, 1, false) + "/100\nA: idVendor=" + vid +
                              "\nA: idProduct=" + pid +
                              "\nA: manufacturer=" + AttributeText(identity.Manufacturer) +
                              "\nA: product=" + AttributeText(identity.Product) +
                              "\nA: serial=" + AttributeText(identity.Serial) +
                              "\nA: busnum=1\nA: devnum=" + std::to_string(devnum) +
                              "\nA: bDeviceClass=00\nA: bNumInterfaces=" + interfaceCount +
                              "\nA: bConfigurationValue=" + std::to_string(Configuration) + "\n\n";
        pad.InterfaceRecords.assign(count, {});
        for (std::size_t i = 0; i < count; ++i) {
            const int node = pad.Nodes[i];
            const std::string devnode = "/dev/hidraw" + std::to_string(node);
            auto binding = std::make_unique<TNodeBinding>();
            binding->Worker = pad.Workers[i];
            binding->Life = pad.Life;
            binding->VendorId = identity.VendorId;
            binding->ProductId = identity.ProductId;
            binding->Node = devnode;
            binding->Handler = umockdev_ioctl_base_new();
            g_signal_connect(binding->Handler, "handle-ioctl", G_CALLBACK(HandleIoctl), binding.get());
            g_signal_connect(binding->Handler, "handle-read", G_CALLBACK(HandleRead), binding.get());
            g_signal_connect(binding->Handler, "handle-write", G_CALLBACK(HandleWrite), binding.get());
            GError *error = nullptr;
            if (!umockdev_testbed_attach_ioctl(FTestbed, devnode.c_str(), binding->Handler, &error)) {
                const std::string message = error ? error->message : "unknown error";
                if (error)
                    g_error_free(error);
                FBindings.push_back(std::move(binding));
                throw std::runtime_error("cannot emulate " + devnode + ": " + message);
            }
            FBindings.push_back(std::move(binding));

            const std::string interfacePath = InterfacePath(pad, static_cast<int>(i));
            const std::string interfaceName =
                i < identity.InterfaceNames.size() ? identity.InterfaceNames[i] : "";
            records += "P: " + interfacePath + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n" +
                       "A: bInterfaceNumber=" + Hex(static_cast<unsigned>(i), 2, false) +
                       "\nA: bInterfaceClass=03\n";
            if (!interfaceName.empty())
                records += "A: interface=" + AttributeText(interfaceName) + "\n";
            records += "\n";
            pad.InterfaceRecords[i].push_back(interfacePath);
        }

        // Without a gap every interface comes with the device, in the order asked for.
        pad.Order = NextOrder(pad, count);
        const std::size_t atOnce = pad.Arrival.GapMs > 0 ? 1 : count;
        for (std::size_t k = 0; k < atOnce; ++k) {
            std::string hidPath;
            std::string hidrawPath;
            records += InterfaceHidRecords(pad, identity, pad.Order[k], hidPath, hidrawPath);
            auto &paths = pad.InterfaceRecords[static_cast<std::size_t>(pad.Order[k])];
            paths.insert(paths.begin(), {hidrawPath, hidPath});
        }
        AddRecords(records);
        pad.Plugged = true;
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t k = atOnce; k < count; ++k)
            Schedule({now + std::chrono::milliseconds(static_cast<std::int64_t>(pad.Arrival.GapMs) *
                                                      static_cast<std::int64_t>(k)),
                      index, pad.Life, pad.Order[k]});
    }

    void UnplugLocked(TPad &pad) {
        if (!pad.Plugged)
            return;
        pad.Plugged = false;
        pad.Life->Present = false;
        std::vector<std::string> records;
        for (const auto &paths : pad.InterfaceRecords)
            records.insert(records.end(), paths.begin(), paths.end());
        records.push_back(pad.UsbPath);
        for (const auto &path : records)
            umockdev_testbed_uevent(FTestbed, ("/sys" + path).c_str(), "remove");
        // Child records first: removing a parent alone would leave the children's class and bus links.
        for (const auto &path : records)
            umockdev_testbed_remove_device(FTestbed, ("/sys" + path).c_str());
    }

    // The workers are stopped without the lock: a pad may be asking to leave the bus from a
    // worker's call just now, and that request needs the lock (and then finds the test bed closed).
    void Shutdown() {
        StopPresenter();
        std::vector<std::shared_ptr<TInterfaceWorker>> workers;
        {
            std::lock_guard lock(FMutex);
            if (FClosed)
                return;
            for (auto &pad : FPads)
                UnplugLocked(pad);
            FClosed = true;
            for (auto &pad : FPads)
                workers.insert(workers.end(), pad.Workers.begin(), pad.Workers.end());
        }
        for (auto &worker : workers)
            worker->Stop();
        std::lock_guard lock(FMutex);
        for (auto &binding : FBindings) {
            umockdev_testbed_detach_ioctl(FTestbed, binding->Node.c_str(), nullptr);
            g_signal_handlers_disconnect_by_data(binding->Handler, binding.get());
            g_object_unref(binding->Handler);
            binding->Handler = nullptr;
        }
        g_object_unref(FTestbed);
        FTestbed = nullptr;
    }
};

TPadTestbed::TPadTestbed() : F(std::make_shared<TImpl>()) {
    F->FTestbed = umockdev_testbed_new();
    if (!F->FTestbed)
        throw std::runtime_error("cannot create the umockdev test bed");
}

TPadTestbed::~TPadTestbed() {
    F->Shutdown();
}

int TPadTestbed::AddPad(IPadDevice &pad, TPadArrival arrival) {
    std::lock_guard lock(F->FMutex);
    const int index = static_cast<int>(F->FPads.size());
    TImpl::TPad entry;
    entry.Device = &pad;
    entry.Port = index + 1;
    entry.Arrival = arrival;
    entry.Shuffle.seed(arrival.Seed != 0 ? arrival.Seed : std::random_device{}());
    F->FPads.push_back(std::move(entry));
    std::weak_ptr<TImpl> impl = F;
    auto busRequest = [impl, index](bool plug) {
        auto run = [impl, index, plug] {
            if (auto self = impl.lock()) {
                std::lock_guard lock(self->FMutex);
                if (plug)
                    self->PlugLocked(index);
                else
                    self->UnplugLocked(self->PadAt(index));
            }
        };
        TBusExecutor executor;
        if (auto self = impl.lock()) {
            std::lock_guard lock(self->FMutex);
            executor = self->FExecutor;
        }
        if (executor)
            executor(run);
        else
            run();
    };
    pad.OnLeaveBus = [busRequest] { busRequest(false); };
    pad.OnReturnToBus = [busRequest] { busRequest(true); };
    F->PlugLocked(index);
    return index;
}

void TPadTestbed::SetBusExecutor(TBusExecutor executor) {
    std::lock_guard lock(F->FMutex);
    F->FExecutor = std::move(executor);
}

void TPadTestbed::Plug(int pad) {
    std::lock_guard lock(F->FMutex);
    F->PlugLocked(pad);
}

void TPadTestbed::Unplug(int pad) {
    std::lock_guard lock(F->FMutex);
    F->UnplugLocked(F->PadAt(pad));
}

void TPadTestbed::Trigger(int pad) {
    std::lock_guard lock(F->FMutex);
    const auto &plugged = F->PadAt(pad);
    if (!plugged.Plugged)
        return;
    for (const auto &records : plugged.InterfaceRecords)
        for (const auto &path : records)
            umockdev_testbed_uevent(F->FTestbed, ("/sys" + path).c_str(), "change");
    umockdev_testbed_uevent(F->FTestbed, ("/sys" + plugged.UsbPath).c_str(), "change");
}

bool TPadTestbed::IsPlugged(int pad) const {
    std::lock_guard lock(F->FMutex);
    return F->PadAt(pad).Plugged;
}

std::vector<std::string> TPadTestbed::DeviceNodes(int pad) const {
    std::lock_guard lock(F->FMutex);
    std::vector<std::string> nodes;
    for (int node : F->PadAt(pad).Nodes)
        nodes.push_back("/dev/hidraw" + std::to_string(node));
    return nodes;
}

std::vector<int> TPadTestbed::ArrivalOrder(int pad) const {
    std::lock_guard lock(F->FMutex);
    return F->PadAt(pad).Order;
}

std::string TPadTestbed::UsbSysPath(int pad) const {
    std::lock_guard lock(F->FMutex);
    return "/sys" + F->PadAt(pad).UsbPath;
}

std::string TPadTestbed::RootDir() const {
    gchar *root = umockdev_testbed_get_root_dir(F->FTestbed);
    std::string result = root ? root : "";
    g_free(root);
    return result;
}
