// The pad's run-length format: 16-bit little-endian words, a 4- or 5-word header, then literals and
// runs (escape word, count, value) of 5-6-5 pixels in row-major order.
#include "gfx/FileIo.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include <algorithm>
#include <filesystem>
#include <span>

namespace {

constexpr std::uint32_t MaxRun = 65535;

struct TPack565 {
    std::uint32_t operator()(std::uint32_t p) const {
        return Pack565((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};
struct TPack888 {
    std::uint32_t operator()(std::uint32_t p) const { return p & 0xFFFFFF; }
};
struct TPack8888 {
    std::uint32_t operator()(std::uint32_t p) const { return p | 0xFF000000u; }
};

// Appends 16-bit words to a byte string that grows as needed; one item (at most three words) is
// always room-checked at once.
class TWordWriter {
public:
    explicit TWordWriter(std::size_t expected) : FBytes(std::max<std::size_t>(expected, 64), '\0') {}
    void Put(std::uint32_t w) {
        FBytes[FSize] = static_cast<char>(w & 0xFF);
        FBytes[FSize + 1] = static_cast<char>((w >> 8) & 0xFF);
        FSize += 2;
    }
    void Reserve6() {
        if (FBytes.size() - FSize < 6)
            FBytes.resize(FBytes.size() * 2);
    }
    std::string Take() {
        FBytes.resize(FSize);
        return std::move(FBytes);
    }

private:
    std::string FBytes;
    std::size_t FSize = 0;
};

// Codes the pixels, converted by pack, as literals and runs.
template <typename TPack>
void EncodePixels(const std::uint32_t *px, std::size_t n, TWordWriter &out, TPack pack) {
    std::size_t i = 0;
    while (i < n) {
        const std::uint32_t raw = px[i];
        const std::uint32_t v = pack(raw);
        const std::size_t limit = std::min(n, i + MaxRun);
        std::size_t j = i + 1;
        while (j < limit && (px[j] == raw || pack(px[j]) == v))
            ++j;
        const std::size_t count = j - i;
        out.Reserve6();
        if (v != RleEscapeWord && count <= 2) {
            out.Put(v);
            if (count == 2)
                out.Put(v);
        } else {
            out.Put(RleEscapeWord);
            out.Put(static_cast<std::uint32_t>(count));
            out.Put(v);
        }
        i = j;
    }
}

// Reads the words of an in-memory file; a word cut short by the end keeps zeros in its missing bytes.
class TWordReader {
public:
    TWordReader(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}
    bool AtEnd() const { return FPos >= FSize; }
    std::uint32_t Next() {
        if (FPos + 1 < FSize) {
            const std::uint32_t w = FData[FPos] | (static_cast<std::uint32_t>(FData[FPos + 1]) << 8);
            FPos += 2;
            return w;
        }
        if (FPos < FSize)
            return FData[FPos++];
        return 0;
    }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// Fills Pixels from the literals and runs that follow; a run is cut where Pixels end.
std::size_t DecodePixels(TWordReader &in, std::span<std::uint32_t> Pixels) {
    const std::size_t n = Pixels.size();
    std::size_t k = 0;
    while (!in.AtEnd() && k < n) {
        const std::uint32_t w = in.Next();
        if (w != RleEscapeWord) {
            Pixels[k++] = 0xFF000000u | Unpack565(w);
            continue;
        }
        const std::uint32_t count = in.Next();
        const std::uint32_t v = in.Next();
        const std::size_t todo = std::min<std::size_t>(count, n - k);
        std::fill_n(Pixels.begin() + static_cast<std::ptrdiff_t>(k), todo, 0xFF000000u | Unpack565(v));
        k += todo;
    }
    return k;
}

std::unique_ptr<TGfxBitmap> DecodeRle(const std::uint8_t *data, std::size_t size) {
    TWordReader in(data, size);
    const std::uint32_t conType = in.Next();
    const std::uint32_t width = in.Next();
    const std::uint32_t height = in.Next();
    in.Next(); // depth, always 16
    if (conType == 2)
        in.Next(); // key color, not needed for reading
    GfxCheckPictureSize("Pad image", width, height);
    const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
    if (width == 0 && !in.AtEnd())
        throw EGfxError("Pad image of width 0 holds pixel data");

    auto bitmap = std::make_unique<TGfxBitmap>();
    bitmap->Buffer.Width = static_cast<int>(width);
    bitmap->Buffer.Height = static_cast<int>(height);
    bitmap->Buffer.Pixels.assign(static_cast<std::size_t>(n), 0xFF000000u);
    if (conType == 2) {
        bitmap->Transparent = true;
        bitmap->TransparentColor = 0;
    }
    DecodePixels(in, bitmap->Buffer.Pixels);
    return bitmap;
}

} // namespace

std::size_t GfxDecodePadPixels(std::span<const std::uint8_t> Words, std::span<std::uint32_t> Pixels) {
    TWordReader in(Words.data(), Words.size());
    return DecodePixels(in, Pixels);
}

TGfxSize GfxPadImageHeaderSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 6)
        return {};
    TWordReader in(bytes.data(), bytes.size());
    in.Next(); // conType
    const auto width = static_cast<int>(in.Next());
    const auto height = static_cast<int>(in.Next());
    return {width, height};
}

std::unique_ptr<std::stringstream> TGfxImage::RLECompress(int conType, TImageType iType) const {
    if (conType != 1 && conType != 2)
        conType = 1;
    // the header holds 16-bit sizes; a larger picture would be written as a different one
    if (FBuffer.Width > 0xFFFF || FBuffer.Height > 0xFFFF)
        throw EGfxError("Pad image: a picture of " + std::to_string(FBuffer.Width) + " x " +
                        std::to_string(FBuffer.Height) + " pixels does not fit the format's 65535 x 65535");
    const std::size_t n = FBuffer.Pixels.size();
    // Photos code about one word per pixel, flat pictures far less.
    TWordWriter out(10 + 2 * std::min<std::size_t>(n, 1u << 20) + 16);
    out.Put(static_cast<std::uint32_t>(conType));
    out.Put(static_cast<std::uint32_t>(FBuffer.Width));
    out.Put(static_cast<std::uint32_t>(FBuffer.Height));
    out.Put(16);
    if (conType == 2)
        out.Put(static_cast<std::uint32_t>(GetUnusedColor(iType565)));
    const std::uint32_t *px = FBuffer.Pixels.data();
    switch (iType) {
    case iType565:
        EncodePixels(px, n, out, TPack565{});
        break;
    case iType888:
        EncodePixels(px, n, out, TPack888{});
        break;
    case iType8888:
        EncodePixels(px, n, out, TPack8888{});
        break;
    default:
        EncodePixels(px, n, out, [](std::uint32_t) { return 0u; });
        break;
    }
    std::string bytes = out.Take();
    auto stream = std::make_unique<std::stringstream>(std::move(bytes), std::ios::in | std::ios::out |
                                                                            std::ios::binary | std::ios::ate);
    stream->seekg(0, std::ios::end);
    return stream;
}

std::unique_ptr<TGfxBitmap> TGfxImage::RLEStreamDecompress(std::istream &inputFile) {
    inputFile.clear();
    inputFile.seekg(0);
    const std::vector<std::uint8_t> data = GfxReadStreamBytes(inputFile);
    return DecodeRle(data.data(), data.size());
}

std::unique_ptr<TGfxBitmap> TGfxImage::RLEFileDecompress(const std::string &fName) {
    const std::vector<std::uint8_t> data = GfxReadFileBytes(fName);
    return DecodeRle(data.data(), data.size());
}

void TGfxImage::SaveToIMGFile(int conType, const std::string &fName) const {
    const std::string bytes = std::move(*RLECompress(conType, iType565)).str();
    GfxWriteFileBytes(fName, std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

void TGfxImage::LoadFromIMGStream(std::istream *stream) {
    if (stream == nullptr)
        return;
    Assign(std::move(*RLEStreamDecompress(*stream)));
}

void TGfxImage::LoadFromIMGFile(const std::string &fName) {
    Assign(std::move(*RLEFileDecompress(fName)));
}

TGfxImage TGfxImage::CreateFromIMGFile(const std::string &fName) {
    TGfxImage image;
    std::error_code ec;
    if (GfxFileTypeOf(fName) == gftIMG && std::filesystem::is_regular_file(fName, ec))
        image.Assign(std::move(*RLEFileDecompress(fName)));
    return image;
}

std::int32_t TGfxImage::GetUnusedColor(TImageType colType) const {
    // One byte per value rather than one bit: marking a value is then a plain store, with no
    // read-modify-write of a word that neighbouring values share.
    std::vector<std::uint8_t> used(65536);
    switch (colType) {
    case iType565:
        for (const std::uint32_t p : FBuffer.Pixels)
            used[TPack565{}(p)] = 1;
        break;
    case iType888:
        for (const std::uint32_t p : FBuffer.Pixels)
            if ((p & 0xFF0000) == 0)
                used[p & 0xFFFF] = 1;
        break;
    default: // iType8888 values have 0xFF in their top byte and are never candidates
        break;
    }
    for (std::uint32_t c = 1; c <= 0xFFFF; ++c)
        if (c != RleEscapeWord && !used[c])
            return static_cast<std::int32_t>(c);
    return 65536;
}

void TGfxImage::WriteWord(std::ostream &stream, std::int32_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    stream.write(bytes, 2);
}

void TGfxImage::ReadWord(std::istream &stream, std::int32_t &value) {
    value = 0;
    unsigned char bytes[2] = {0, 0};
    stream.read(reinterpret_cast<char *>(bytes), 2);
    value = bytes[0] | (bytes[1] << 8);
}
