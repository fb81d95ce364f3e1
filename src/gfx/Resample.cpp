#include "gfx/Resample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// sRGB to linear light for every 8-bit value, and back through a table over 16-bit linear values that
// gives each 8-bit value back exactly (the steps between them are wider than one table entry).
struct TLinearLight {
    std::array<float, 256> ToLinear{};
    std::vector<std::uint8_t> FromLinear = std::vector<std::uint8_t>(65536);

    TLinearLight() {
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            ToLinear[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        int v = 0;
        for (int i = 0; i < 65536; ++i) {
            const float x = static_cast<float>(i) / 65535.0f;
            while (v < 255 && x > (ToLinear[v] + ToLinear[v + 1]) / 2)
                ++v;
            FromLinear[i] = static_cast<std::uint8_t>(v);
        }
    }
    std::uint32_t Back(float x) const {
        return FromLinear[static_cast<std::size_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 65535.0f))];
    }
};

const TLinearLight &Light() {
    static const TLinearLight light;
    return light;
}

struct TTap {
    int First = 0;          // the first source pixel
    std::size_t Weight = 0; // index of its weight in TAxis::Weights
    int Count = 0;
};

// Which source pixels, with which weights, make the target pixels first .. first + Taps.size() - 1
// of one axis.
struct TAxis {
    int FirstTarget = 0;
    std::vector<TTap> Taps;
    std::vector<float> Weights;
};

TAxis MakeAxis(int source, int rectStart, int rectEnd, int target) {
    TAxis axis;
    const std::int64_t n = static_cast<std::int64_t>(rectEnd) - rectStart;
    const int t0 = std::max(rectStart, 0), t1 = std::min(rectEnd, target);
    if (n <= 0 || source <= 0 || t0 >= t1)
        return axis;
    axis.FirstTarget = t0;
    const double ratio = static_cast<double>(source) / static_cast<double>(n);
    for (int t = t0; t < t1; ++t) {
        const std::int64_t i = t - rectStart;
        TTap tap;
        tap.Weight = axis.Weights.size();
        if (n % source == 0) { // the same size, or a whole factor larger
            tap.First = static_cast<int>(i * source / n);
            axis.Weights.push_back(1.0f);
        } else if (n < source) { // the source pixels the target pixel covers, each by its share
            const double a = static_cast<double>(i) * ratio, b = static_cast<double>(i + 1) * ratio;
            tap.First = static_cast<int>(a);
            const int last = std::min(source - 1, static_cast<int>(std::ceil(b)) - 1);
            for (int s = tap.First; s <= last; ++s)
                axis.Weights.push_back(
                    static_cast<float>((std::min(b, s + 1.0) - std::max(a, static_cast<double>(s))) / ratio));
        } else { // between the two nearest source pixel centres
            const double c = (static_cast<double>(i) + 0.5) * ratio - 0.5;
            const double f = std::floor(c);
            const double share = c - f;
            const int s0 = static_cast<int>(f);
            if (s0 < 0 || s0 + 1 >= source) {
                tap.First = s0 < 0 ? 0 : source - 1; // beyond the outer centres: the edge pixel
                axis.Weights.push_back(1.0f);
            } else {
                tap.First = s0;
                axis.Weights.push_back(static_cast<float>(1.0 - share));
                axis.Weights.push_back(static_cast<float>(share));
            }
        }
        tap.Count = static_cast<int>(axis.Weights.size() - tap.Weight);
        axis.Taps.push_back(tap);
    }
    return axis;
}

} // namespace

void GfxSmoothDraw(const TPixelBuffer &picture, TPixelBuffer &target, const TRect &rect) {
    const TAxis ax = MakeAxis(picture.Width, rect.Left, rect.Right, target.Width);
    const TAxis ay = MakeAxis(picture.Height, rect.Top, rect.Bottom, target.Height);
    if (ax.Taps.empty() || ay.Taps.empty())
        return;
    const TLinearLight &light = Light();
    const std::size_t columns = ax.Taps.size();
    // Source rows filtered across, three linear channels per target column; each is made when a target
    // row first needs it and dropped when no later one does.
    std::vector<std::vector<float>> across(static_cast<std::size_t>(picture.Height));
    std::vector<float> linear(static_cast<std::size_t>(picture.Width) * 3);
    const auto filterRow = [&](int y) {
        const std::uint32_t *src = picture.Row(y);
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint32_t p = src[x];
            linear[3 * x] = light.ToLinear[(p >> 16) & 0xFF];
            linear[3 * x + 1] = light.ToLinear[(p >> 8) & 0xFF];
            linear[3 * x + 2] = light.ToLinear[p & 0xFF];
        }
        std::vector<float> out(columns * 3);
        for (std::size_t c = 0; c < columns; ++c) {
            const TTap &tap = ax.Taps[c];
            float r = 0, g = 0, b = 0;
            for (int k = 0; k < tap.Count; ++k) {
                const float w = ax.Weights[tap.Weight + k];
                const float *l = &linear[3 * static_cast<std::size_t>(tap.First + k)];
                r += w * l[0];
                g += w * l[1];
                b += w * l[2];
            }
            out[3 * c] = r;
            out[3 * c + 1] = g;
            out[3 * c + 2] = b;
        }
        return out;
    };
    std::vector<float> sum(columns * 3);
    int dropped = 0;
    for (std::size_t j = 0; j < ay.Taps.size(); ++j) {
        const TTap &tap = ay.Taps[j];
        for (; dropped < tap.First; ++dropped)
            std::vector<float>().swap(across[static_cast<std::size_t>(dropped)]);
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = 0; k < tap.Count; ++k) {
            std::vector<float> &row = across[static_cast<std::size_t>(tap.First + k)];
            if (row.empty())
                row = filterRow(tap.First + k);
            const float w = ay.Weights[tap.Weight + k];
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += w * row[i];
        }
        std::uint32_t *dst = target.Row(ay.FirstTarget + static_cast<int>(j)) + ax.FirstTarget;
        for (std::size_t c = 0; c < columns; ++c)
            dst[c] = 0xFF000000u | light.Back(sum[3 * c]) << 16 | light.Back(sum[3 * c + 1]) << 8 |
                     light.Back(sum[3 * c + 2]);
    }
}
