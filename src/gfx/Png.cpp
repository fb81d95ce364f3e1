// PNG reading and writing through libpng. libpng reports errors by longjmp; every setjmp sits in a small
// function that holds no object with a destructor, so the jump never skips C++ clean-up. The C++ side
// (buffers, the libpng structs' owner) lives in the callers of those functions.
#include "gfx/Png.h"

#include "gfx/FileIo.h"
#include "gfx/FitCanvas.h"
#include "gfx/GfxError.h"
#include "gfx/GfxLimits.h"
#include "gfx/Orientation.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// deflate cannot expand its input by more than this factor, so a file's data bounds its image size
constexpr std::uint64_t MaxDeflateRatio = 1032;
// A non-interlaced decode grows the buffer and reads this many rows per libpng call.
constexpr png_uint_32 RowsPerRead = 16;

// State shared through libpng's io, error and memory pointers. All of them point at the same
// object.
struct TPngIo {
    std::span<const std::uint8_t> FInput;
    // The read position in FInput. It only grows by counts that OnRead has checked against the
    // size, so it never passes the end.
    std::size_t FPos = 0;
    TGfxFileSource *FFile = nullptr; // read from instead of FInput when set
    std::vector<std::uint8_t> *FOutput = nullptr;
    // Filled by OnError just before the longjmp and read by Fail afterwards. snprintf cuts longer
    // messages to 199 characters.
    char FMessage[200] = {};
    // libpng allocates a chunk's whole claimed length before it reads the chunk; outside the row
    // buffers nothing it asks for may be larger than this
    std::size_t FAllocLimit = PngMaxChunkBytes;
};

TPngIo &IoOf(png_structp png) {
    return *static_cast<TPngIo *>(png_get_error_ptr(png));
}

void OnError(png_structp png, png_const_charp message) {
    TPngIo &io = IoOf(png);
    std::snprintf(io.FMessage, sizeof io.FMessage, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Only read structs use this allocator. Any request above FAllocLimit is refused by returning
// null.
png_voidp OnMalloc(png_structp png, png_alloc_size_t size) {
    const auto *io = static_cast<const TPngIo *>(png_get_mem_ptr(png));
    return size > io->FAllocLimit ? nullptr : std::malloc(size);
}

void OnFree(png_structp, png_voidp data) {
    std::free(data);
}

void OnRead(png_structp png, png_bytep out, std::size_t count) {
    TPngIo &io = *static_cast<TPngIo *>(png_get_io_ptr(png));
    // Truncated input becomes a libpng error, which jumps back to the setjmp of the wrapper
    // function that made the current libpng call.
    if (count > io.FInput.size() - io.FPos)
        png_error(png, "file is truncated");
    std::memcpy(out, io.FInput.data() + io.FPos, count);
    io.FPos += count;
}

void OnReadFile(png_structp png, png_bytep out, std::size_t count) {
    TGfxFileSource &file = *static_cast<TPngIo *>(png_get_io_ptr(png))->FFile;
    if (!file.Read(out, count))
        png_error(png, file.Failed() ? "cannot read the file" : "file is truncated");
}

// A C++ exception must not unwind through libpng's C frames, so a failed insert is caught here.
// png_error is called only after the catch block has ended, so the longjmp never leaves a live
// handler.
void OnWrite(png_structp png, png_bytep data, std::size_t count) {
    TPngIo &io = *static_cast<TPngIo *>(png_get_io_ptr(png));
    bool stored = true;
    try {
        io.FOutput->insert(io.FOutput->end(), data, data + count);
    } catch (...) {
        stored = false;
    }
    if (!stored)
        png_error(png, "out of memory");
}

// Output goes to a vector in memory, so there is nothing to flush.
void OnFlush(png_structp) {}

// Owns the libpng read or write structs.
class TPngHandle {
public:
    explicit TPngHandle(bool write, TPngIo &io) : FWrite(write) {
        // The read struct gets the size-limiting allocator with &io as its memory pointer; the
        // write struct uses libpng's default allocation. Both use &io as the error pointer, which
        // IoOf relies on.
        FPng = write ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning)
                     : png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning, &io, OnMalloc,
                                                OnFree);
        if (FPng)
            FInfo = png_create_info_struct(FPng);
        // A constructor that throws never runs its destructor, so the partly built structs are
        // released here first.
        if (!FPng || !FInfo) {
            Release();
            throw EGfxError("PNG: libpng could not be initialised");
        }
    }
    ~TPngHandle() { Release(); }
    TPngHandle(const TPngHandle &) = delete;
    TPngHandle &operator=(const TPngHandle &) = delete;

    png_structp FPng = nullptr;
    png_infop FInfo = nullptr;

private:
    void Release() {
        if (FWrite)
            png_destroy_write_struct(&FPng, &FInfo);
        else
            png_destroy_read_struct(&FPng, &FInfo, nullptr);
    }
    bool FWrite;
};

[[noreturn]] void Fail(const TPngIo &io) {
    throw EGfxError(std::string("PNG: ") + io.FMessage);
}

// Each wrapper holds its own setjmp and nothing with a destructor. A libpng error returns false,
// and the caller then throws through Fail. Any libpng call that can raise an error must run inside
// one of these wrappers, because otherwise the jump would land in a frame that has already
// returned.
bool ReadHeader(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

// Sets the transformations to 8-bit BGRA/ARGB words with the file's alpha (tRNS included) or 0xFF.
bool SetTransforms(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    // These calls expand palettes, low bit depths and tRNS to 8-bit channels with alpha, and cut
    // 16-bit samples to 8. The filler alpha is added only where the pixel has none.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // A native 0xAARRGGBB word lies in memory as B,G,R,A on little-endian machines and as A,R,G,B
    // on big-endian ones, so the byte order and the filler side follow the platform.
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
    }
    // This makes png_read_image run every Adam7 pass. png_read_update_info must follow the
    // transforms so that the row size reflects them.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool ReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

bool ReadRows(png_structp png, png_bytepp rows, png_uint_32 count) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_rows(png, rows, nullptr, count);
    return true;
}

bool ReadRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

bool ReadEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_end(png, nullptr);
    return true;
}

std::uint8_t ScaleSample(unsigned value, int bitDepth) {
    if (bitDepth == 16)
        return static_cast<std::uint8_t>((value * 255u + 32895u) >> 16);
    const unsigned max = (1u << bitDepth) - 1;
    // The low bits are scaled to 0..255. At depth 4, 9 becomes 9 * 255 / 15 = 153; at depth 8 the
    // value is unchanged.
    return static_cast<std::uint8_t>((value & max) * 255u / max);
}

void FillInfo(png_structp png, png_infop info, TPngInfo &out) {
    out.FBitDepth = png_get_bit_depth(png, info);
    out.FColorType = png_get_color_type(png, info);
    out.FInterlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    // Alpha counts as present when the colour type has it or when any tRNS chunk exists, palette
    // tRNS included.
    out.FHasAlpha = (out.FColorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    // A 16-bit colour cannot be named at 8 bits: neighbours of it would match too. Its pixels carry
    // alpha 0 from the decoder's exact comparison instead.
    png_color_16p trans = nullptr;
    if (out.FColorType != PNG_COLOR_TYPE_PALETTE && out.FBitDepth <= 8 &&
        png_get_tRNS(png, info, nullptr, nullptr, &trans) && trans) {
        out.FHasTransparentColor = true;
        const int depth = out.FBitDepth;
        const std::uint32_t r =
            ScaleSample(out.FColorType == PNG_COLOR_TYPE_GRAY ? trans->gray : trans->red, depth);
        const std::uint32_t g =
            ScaleSample(out.FColorType == PNG_COLOR_TYPE_GRAY ? trans->gray : trans->green, depth);
        const std::uint32_t b =
            ScaleSample(out.FColorType == PNG_COLOR_TYPE_GRAY ? trans->gray : trans->blue, depth);
        // For example, an 8-bit tRNS colour (0x12, 0x34, 0x56) becomes 0x123456, with no alpha
        // byte.
        out.FTransparentColor = r << 16 | g << 8 | b;
    }
}

bool WritePng(png_structp png, png_infop info, const TPixelBuffer &image, const TPngWriteOptions &options,
              png_text *texts, int textCount, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    // The error pointer is the TPngIo, so OnWrite finds FOutput through it.
    png_set_write_fn(png, png_get_error_ptr(png), OnWrite, OnFlush);
    png_set_compression_level(png, options.FCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    // libpng emits IDAT chunks no larger than its compression buffer, so this value caps each data
    // chunk.
    png_set_compression_buffer_size(png, options.FMaxIdatSize);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), 8,
                 options.FWriteAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 options.FInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // CheckOptions has already ensured that this colour fits in 24 bits and that no alpha channel
    // is written alongside it.
    if (options.FTransparentColor) {
        png_color_16 colour{};
        colour.red = static_cast<png_uint_16>(*options.FTransparentColor >> 16 & 0xFF);
        colour.green = static_cast<png_uint_16>(*options.FTransparentColor >> 8 & 0xFF);
        colour.blue = static_cast<png_uint_16>(*options.FTransparentColor & 0xFF);
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (textCount > 0)
        png_set_text(png, info, texts, textCount);
    if (options.FTime) {
        png_time time{};
        time.year = static_cast<png_uint_16>(options.FTime->FYear);
        time.month = static_cast<png_byte>(options.FTime->FMonth);
        time.day = static_cast<png_byte>(options.FTime->FDay);
        time.hour = static_cast<png_byte>(options.FTime->FHour);
        time.minute = static_cast<png_byte>(options.FTime->FMinute);
        time.second = static_cast<png_byte>(options.FTime->FSecond);
        png_set_tIME(png, info, &time);
    }
    png_write_info(png, info);
    // The transforms are set after the header is written. On little-endian machines the B,G,R,A
    // memory bytes become R,G,B,A, and without alpha the filler removes the fourth byte. On
    // big-endian machines A,R,G,B has its alpha moved last, or the leading byte removed.
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        if (!options.FWriteAlpha)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        if (options.FWriteAlpha)
            png_set_swap_alpha(png);
        else
            png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

void CheckOptions(const TPixelBuffer &image, const TPngWriteOptions &options) {
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        throw EGfxError("PNG: cannot write a picture of " + std::to_string(image.Width) + " x " +
                        std::to_string(image.Height) + " pixels");
    if (options.FCompressionLevel < 0 || options.FCompressionLevel > 9)
        throw EGfxError("PNG: compression level must be 0 to 9");
    // The upper bound is the largest chunk length PNG allows.
    if (options.FMaxIdatSize < 6 || options.FMaxIdatSize > PNG_UINT_31_MAX)
        throw EGfxError("PNG: data chunk size must be at least 6 bytes");
    if (options.FWriteAlpha && options.FTransparentColor)
        throw EGfxError("PNG: a file with alpha cannot also carry a transparent colour");
    if (options.FTransparentColor && *options.FTransparentColor > 0xFFFFFF)
        throw EGfxError("PNG: the transparent colour must be 0x00RRGGBB");
    // The key length of 1 to 79 is PNG's rule for text keywords.
    for (const TPngText &text : options.FCompressedTexts)
        if (text.FKey.empty() || text.FKey.size() > 79)
            throw EGfxError("PNG: a text key must have 1 to 79 characters");
    if (const auto &t = options.FTime) {
        if (t->FYear < 0 || t->FYear > 65535 || t->FMonth < 1 || t->FMonth > 12 || t->FDay < 1 ||
            t->FDay > 31 || t->FHour < 0 || t->FHour > 23 || t->FMinute < 0 || t->FMinute > 59 ||
            t->FSecond < 0 || t->FSecond > 60)
            throw EGfxError("PNG: invalid time");
    }
}

// 8-bit RGB or RGBA without interlacing: the fitted load reads such rows untransformed and converts only
// the rows it samples.
bool IsPlain8Bit(const TPngInfo &info) {
    return !info.FInterlaced && info.FBitDepth == 8 &&
           (info.FColorType == PNG_COLOR_TYPE_RGB || info.FColorType == PNG_COLOR_TYPE_RGB_ALPHA);
}

bool UpdateInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_update_info(png, info);
    return true;
}

// Reads the header after the signature, makes every check of a load and sets the transformations to
// 32-bit rows; fileSize is the size of the whole file. Given raw, IsPlain8Bit files without tRNS keep
// their rows untransformed, and *raw says whether they do.
TPngInfo StartRead(TPngHandle &handle, TPngIo &io, std::uint64_t fileSize, bool *raw = nullptr) {
    // no limit per side: the pixel count is checked below
    png_set_user_limits(handle.FPng, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // a text or profile chunk claiming gigabytes is not given them
    png_set_chunk_malloc_max(handle.FPng, PngMaxChunkBytes);
    if (!ReadHeader(handle.FPng, handle.FInfo))
        Fail(io);
    const png_uint_32 width = png_get_image_width(handle.FPng, handle.FInfo);
    const png_uint_32 height = png_get_image_height(handle.FPng, handle.FInfo);
    GfxCheckPictureSize("PNG", width, height);
    const std::uint64_t bitsPerPixel = std::uint64_t{png_get_bit_depth(handle.FPng, handle.FInfo)} *
                                       png_get_channels(handle.FPng, handle.FInfo);
    // The size is the raw rows packed to whole bytes times the height, filter bytes left out. For
    // example, 1000 x 1000 8-bit RGB is 3,000,000 bytes and needs a file of at least 2907 bytes.
    const std::uint64_t rawBytes = (std::uint64_t{width} * bitsPerPixel + 7) / 8 * height;
    if (rawBytes > MaxDeflateRatio * fileSize)
        throw EGfxError("PNG: file is too short for a picture of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
    TPngInfo info;
    FillInfo(handle.FPng, handle.FInfo, info);
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    // A present eXIf chunk sets the orientation; otherwise FOrientation keeps its default.
    if (png_get_eXIf_1(handle.FPng, handle.FInfo, &exifSize, &exif) != 0 && exif != nullptr)
        info.FOrientation = ExifOrientation({exif, exifSize});
    // the row buffers, allocated now, are as large as the checked size makes them
    io.FAllocLimit = SIZE_MAX;
    if (raw) {
        *raw = IsPlain8Bit(info) && !png_get_valid(handle.FPng, handle.FInfo, PNG_INFO_tRNS);
        if (*raw) {
            if (!UpdateInfo(handle.FPng, handle.FInfo))
                Fail(io);
            // The limit goes back to the chunk cap, so chunks read later, including those read by
            // png_read_end, are bounded again.
            io.FAllocLimit = PngMaxChunkBytes;
            return info;
        }
    }
    if (!SetTransforms(handle.FPng, handle.FInfo))
        Fail(io);
    io.FAllocLimit = PngMaxChunkBytes;
    // With the transforms set, each row must be exactly one 32-bit word per pixel, or the rows
    // would overrun the buffer.
    if (png_get_rowbytes(handle.FPng, handle.FInfo) != std::size_t{width} * 4)
        throw EGfxError("PNG: unexpected row layout");
    return info;
}

// The bytes of one RGB or RGBA row as 0xAARRGGBB words, as the transformations would give them.
void RawToWords(const std::uint8_t *raw, std::uint32_t *row, png_uint_32 width, bool alpha) {
    if (alpha)
        for (png_uint_32 x = 0; x < width; ++x, raw += 4)
            row[x] = std::uint32_t{raw[3]} << 24 | std::uint32_t{raw[0]} << 16 | std::uint32_t{raw[1]} << 8 |
                     raw[2];
    else
        for (png_uint_32 x = 0; x < width; ++x, raw += 3)
            row[x] = 0xFF000000u | std::uint32_t{raw[0]} << 16 | std::uint32_t{raw[1]} << 8 | raw[2];
}

} // namespace

TPixelBuffer PngDecode(std::span<const std::uint8_t> data, TPngInfo *info) {
    // The signature is checked here, but OnRead still starts at byte 0, so libpng reads and checks
    // it again.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0)
        throw EGfxError("PNG: not a PNG file");
    TPngIo io;
    io.FInput = data;
    TPngHandle handle(false, io);
    png_set_read_fn(handle.FPng, &io, OnRead);
    TPngInfo fileInfo = StartRead(handle, io, data.size());
    const png_uint_32 width = png_get_image_width(handle.FPng, handle.FInfo);
    const png_uint_32 height = png_get_image_height(handle.FPng, handle.FInfo);

    TPixelBuffer image;
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(height);
    if (fileInfo.FInterlaced) {
        // every pass writes into rows all over the picture
        image.Pixels.resize(std::size_t{width} * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(image.Row(static_cast<int>(y)));
        if (!ReadImage(handle.FPng, rows.data()))
            Fail(io);
    } else {
        // rows are added as they are decoded, so a file that ends early never commits the whole picture
        image.Pixels.reserve(std::size_t{width} * height);
        png_bytep rows[RowsPerRead];
        for (png_uint_32 y = 0; y < height;) {
            const png_uint_32 count = std::min<png_uint_32>(RowsPerRead, height - y);
            image.Pixels.resize(std::size_t{width} * (y + count));
            for (png_uint_32 i = 0; i < count; ++i)
                rows[i] = reinterpret_cast<png_bytep>(image.Row(static_cast<int>(y + i)));
            if (!ReadRows(handle.FPng, rows, count))
                Fail(io);
            y += count;
        }
    }
    // The chunks after the image data are read too, so errors there also throw, and *info is set
    // only after success.
    if (!ReadEnd(handle.FPng))
        Fail(io);
    if (info)
        *info = fileInfo;
    return image;
}

std::vector<std::uint8_t> PngEncode(const TPixelBuffer &image, const TPngWriteOptions &options) {
    CheckOptions(image, options);
    std::vector<std::uint8_t> out;
    TPngIo io;
    io.FOutput = &out;
    TPngHandle handle(true, io);

    // The text entries point into the strings of options, which outlive WritePng.
    std::vector<png_text> texts(options.FCompressedTexts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TPngText &text = options.FCompressedTexts[i];
        texts[i].compression = PNG_TEXT_COMPRESSION_zTXt;
        texts[i].key = const_cast<char *>(text.FKey.c_str());
        texts[i].text = const_cast<char *>(text.FValue.c_str());
        texts[i].text_length = text.FValue.size();
    }
    // libpng copies each row before its transformations, so the const pixels are never written.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.Height));
    for (int y = 0; y < image.Height; ++y)
        rows[static_cast<std::size_t>(y)] =
            reinterpret_cast<png_bytep>(const_cast<std::uint32_t *>(image.Row(y)));
    if (!WritePng(handle.FPng, handle.FInfo, image, options, texts.data(), static_cast<int>(texts.size()),
                  rows.data()))
        Fail(io);
    return out;
}

TPngInfo PngDecodeFitted(TGfxFileSource &file, TFitCanvas &canvas) {
    std::uint8_t signature[8];
    if (!file.Read(signature, sizeof signature) || png_sig_cmp(signature, 0, 8) != 0)
        throw EGfxError("PNG: not a PNG file");
    TPngIo io;
    io.FFile = &file;
    TPngHandle handle(false, io);
    png_set_read_fn(handle.FPng, &io, OnReadFile);
    // The eight signature bytes were already taken from the file, so libpng is told not to read
    // them again.
    png_set_sig_bytes(handle.FPng, 8);
    bool raw = false;
    const TPngInfo info = StartRead(handle, io, file.Size(), &raw);
    // An oriented picture returns before Begin, with nothing drawn on the canvas.
    if (info.FOrientation != 1)
        return info;
    const png_uint_32 width = png_get_image_width(handle.FPng, handle.FInfo);
    const png_uint_32 height = png_get_image_height(handle.FPng, handle.FInfo);

    canvas.Begin(static_cast<int>(width), static_cast<int>(height),
                 TStretchMode{info.FHasAlpha, info.FHasTransparentColor, info.FTransparentColor});
    std::vector<std::uint32_t> scratch(width);
    if (info.FInterlaced) {
        // Every pass adds pixels to rows all over the picture: the sampled rows are kept whole until
        // the last pass, the others all go to one scratch row.
        const std::vector<int> sampled = canvas.SourceRows();
        std::vector<std::uint32_t> kept(sampled.size() * width);
        std::vector<png_bytep> rows(height, reinterpret_cast<png_bytep>(scratch.data()));
        for (std::size_t i = 0; i < sampled.size(); ++i)
            rows[static_cast<std::size_t>(sampled[i])] = reinterpret_cast<png_bytep>(kept.data() + i * width);
        if (!ReadImage(handle.FPng, rows.data()))
            Fail(io);
        for (std::size_t i = 0; i < sampled.size(); ++i)
            canvas.DrawRow(sampled[i], kept.data() + i * width);
    } else if (raw) {
        // only the sampled rows become words
        const bool alpha = info.FColorType == PNG_COLOR_TYPE_RGB_ALPHA;
        std::vector<std::uint8_t> raw(png_get_rowbytes(handle.FPng, handle.FInfo));
        // Each row must still be read in order, because libpng decodes sequentially. Only the row
        // equal to canvas.NextRow() is converted and drawn.
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!ReadRow(handle.FPng, raw.data()))
                Fail(io);
            if (static_cast<int>(y) == canvas.NextRow()) {
                RawToWords(raw.data(), scratch.data(), width, alpha);
                canvas.DrawRow(static_cast<int>(y), scratch.data());
            }
        }
    } else {
        const auto row = reinterpret_cast<png_bytep>(scratch.data());
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!ReadRow(handle.FPng, row))
                Fail(io);
            if (static_cast<int>(y) == canvas.NextRow())
                canvas.DrawRow(static_cast<int>(y), scratch.data());
        }
    }
    // The trailing chunks are read so that errors after the image data still throw.
    if (!ReadEnd(handle.FPng))
        Fail(io);
    return info;
}
