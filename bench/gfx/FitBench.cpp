// Loading a 12-megapixel picture file and fitting it into a 640 x 480 slot, as an operator's open of a
// camera picture does. The input files are made once per run by our own encoders.
#include "gfx/GfxImage.h"
#include "gfx/Jpeg.h"
#include "gfx/Png.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Times how long a 4000 x 3000 picture takes to go from an encoded file to a 640 x 480 fit, in
// three ways: load then fit, load with the fit done while decoding, and the fit alone on a picture
// in memory. CameraPicture builds the source pixels once per process, and WriteOnce encodes them
// to a temporary file before the timed loop starts. Each file benchmark removes its file at the
// end, so the next one encodes it again. The source is 4:3 like the slot, so both sides shrink by
// the same factor of 6.25.
constexpr int W = 4000, H = 3000;

// A photo-like picture: smooth gradients, some texture and noise.
const TPixelBuffer &CameraPicture() {
    // A function-local static, so the 12-megapixel buffer is generated only on first use and then
    // shared by every benchmark.
    static const TPixelBuffer picture = [] {
        TPixelBuffer buffer{W, H, std::vector<std::uint32_t>(static_cast<std::size_t>(W) * H)};
        std::mt19937 rng(3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Red is a left-to-right ramp plus 0 to 7 of noise; for example, x = 2000 gives
                // 2000 * 255 / 4000 = 127 before the noise. Green is a top-to-bottom ramp with 40
                // added on alternate 40 x 40 squares.
                const std::uint32_t r = (x * 255 / W + rng() % 8) & 0xFF;
                const std::uint32_t g = (y * 255 / H + ((x / 40 + y / 40) % 2) * 40) & 0xFF;
                const std::uint32_t b = ((x + y) * 255 / (W + H) + rng() % 8) & 0xFF;
                buffer.Row(y)[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        return buffer;
    }();
    return picture;
}

std::string WriteOnce(const std::string &extension) {
    const std::string name =
        (std::filesystem::temp_directory_path() / ("qx_bench_fit_" + std::to_string(::getpid()) + extension))
            .string();
    // The name holds the process id, so programs running at the same time don't share a file;
    // encoding is skipped when a file of that name already exists.
    if (!std::filesystem::exists(name)) {
        const std::vector<std::uint8_t> bytes =
            extension == ".jpg" ? JpegEncode(CameraPicture(), 90) : PngEncode(CameraPicture());
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return name;
}

void LoadAndFit(benchmark::State &state, const std::string &extension) {
    const std::string name = WriteOnce(extension);
    for (auto _ : state) {
        TGfxImage image;
        image.LoadFromFile(name);
        image.ResizeProportional(640, 480, 0);
        benchmark::DoNotOptimize(image.Buffer().Pixels.data());
    }
    // Read before the remove below, since file_size throws once the file is gone.
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(name)) / 1e6;
    std::filesystem::remove(name);
}

void BM_LoadJpeg12MPAndFit(benchmark::State &state) {
    LoadAndFit(state, ".jpg");
}
BENCHMARK(BM_LoadJpeg12MPAndFit)->Unit(benchmark::kMillisecond);

void BM_LoadPng12MPAndFit(benchmark::State &state) {
    LoadAndFit(state, ".png");
}
BENCHMARK(BM_LoadPng12MPAndFit)->Unit(benchmark::kMillisecond);

// The same, fitted while decoding (what qximg --fit and a slot's open do).
void LoadFitted(benchmark::State &state, const std::string &extension) {
    const std::string name = WriteOnce(extension);
    for (auto _ : state) {
        TGfxImage image;
        image.LoadFromFileFitted(name, 640, 480, 0);
        benchmark::DoNotOptimize(image.Buffer().Pixels.data());
    }
    std::filesystem::remove(name);
}

void BM_LoadJpeg12MPFitted(benchmark::State &state) {
    LoadFitted(state, ".jpg");
}
BENCHMARK(BM_LoadJpeg12MPFitted)->Unit(benchmark::kMillisecond);

void BM_LoadPng12MPFitted(benchmark::State &state) {
    LoadFitted(state, ".png");
}
BENCHMARK(BM_LoadPng12MPFitted)->Unit(benchmark::kMillisecond);

// The fit alone, on a picture already in memory.
void BM_Fit12MPInto640x480(benchmark::State &state) {
    TGfxBitmap bitmap;
    bitmap.Buffer = CameraPicture();
    TGfxImage source;
    source.Assign(std::move(bitmap));
    for (auto _ : state) {
        // The copy of the source is kept out of the timing, so only ResizeProportional is
        // measured.
        state.PauseTiming();
        TGfxImage image = source;
        state.ResumeTiming();
        image.ResizeProportional(640, 480, 0);
        benchmark::DoNotOptimize(image.Buffer().Pixels.data());
    }
}
BENCHMARK(BM_Fit12MPInto640x480)->Unit(benchmark::kMicrosecond);

} // namespace
