// Speed of the pad-format coders and of the key color search on a 640 x 480 picture.
#include "gfx/GfxImage.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Measures pad-format RLE encoding and decoding of a noisy photo-like picture and of a flat one,
// and GetUnusedColor on a picture that holds every 565 value. Each benchmark builds its picture
// before the timed loop and reports pixels per second through SetItemsProcessed.
constexpr int W = 640, H = 480;

// A photo-like picture: smooth gradients with a little noise, so that runs are rare.
TGfxImage Photo() {
    TGfxBitmap bitmap;
    bitmap.Buffer.Width = W;
    bitmap.Buffer.Height = H;
    bitmap.Buffer.Pixels.resize(W * H);
    std::mt19937 rng(7);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Each channel gets 0 to 15 of noise on top of its ramp, so neighbouring pixels differ
            // and runs of equal pixels are rare.
            const std::uint32_t r = (x * 255 / W + rng() % 16) & 0xFF;
            const std::uint32_t g = (y * 255 / H + rng() % 16) & 0xFF;
            const std::uint32_t b = ((x + y) * 255 / (W + H) + rng() % 16) & 0xFF;
            bitmap.Buffer.Row(y)[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    TGfxImage image;
    image.Assign(std::move(bitmap));
    return image;
}

// A flat picture: a few filled areas, like a logo or a signing screen.
TGfxImage Flat() {
    TGfxBitmap bitmap;
    bitmap.Buffer.Width = W;
    bitmap.Buffer.Height = H;
    bitmap.Buffer.Pixels.resize(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            bitmap.Buffer.Row(y)[x] = (y < 60)                                     ? 0xFF203080u
                                      : (x > 100 && x < 540 && y > 200 && y < 400) ? 0xFFFFFFFFu
                                                                                   : 0xFFE0E0E0u;
    TGfxImage image;
    image.Assign(std::move(bitmap));
    return image;
}

TGfxImage Picture(int kind) {
    // Argument 0 picks the photo; any other value picks the flat picture.
    return kind == 0 ? Photo() : Flat();
}

void BM_RleEncode(benchmark::State &state) {
    const TGfxImage image = Picture(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(image.RLECompress(1, iType565));
    state.SetItemsProcessed(state.iterations() * W * H);
    state.SetLabel(state.range(0) == 0 ? "photo" : "flat");
}
BENCHMARK(BM_RleEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RleDecode(benchmark::State &state) {
    // Compressed once outside the loop, so only RLEStreamDecompress is timed on the stream.
    const auto stream = Picture(static_cast<int>(state.range(0))).RLECompress(1, iType565);
    for (auto _ : state)
        benchmark::DoNotOptimize(TGfxImage::RLEStreamDecompress(*stream));
    state.SetItemsProcessed(state.iterations() * W * H);
    state.SetLabel(state.range(0) == 0 ? "photo" : "flat");
}
BENCHMARK(BM_RleDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GetUnusedColorAllValues(benchmark::State &state) {
    TGfxBitmap bitmap;
    bitmap.Buffer.Width = W;
    bitmap.Buffer.Height = H;
    bitmap.Buffer.Pixels.resize(W * H);
    for (std::size_t i = 0; i < bitmap.Buffer.Pixels.size(); ++i)
        bitmap.Buffer.Pixels[i] = 0xFF000000u | Unpack565(static_cast<std::uint32_t>(i * 40503u) & 0xFFFF);
    TGfxImage image;
    image.Assign(std::move(bitmap));
    for (auto _ : state)
        benchmark::DoNotOptimize(image.GetUnusedColor(iType565));
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_GetUnusedColorAllValues)->Unit(benchmark::kMicrosecond);

} // namespace
