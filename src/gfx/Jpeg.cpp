// JPEG reading and writing through libjpeg-turbo. The error manager jumps back by longjmp instead of
// ending the process; every setjmp sits in a small function that holds no object with a destructor, and
// the callers turn a failed step into EGfxError with libjpeg's message.
#include "gfx/Jpeg.h"

#include "gfx/FileIo.h"
#include "gfx/FitCanvas.h"
#include "gfx/GfxError.h"

// jpeglib.h needs FILE and size_t declared first
#include <cstdio>
#include <jpeglib.h>
// after jpeglib.h, which it builds on
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <string>

namespace {

constexpr int MaxSide = 16384;
// libjpeg's own working memory (whole-image coefficient buffers of progressive files)
constexpr long MaxLibjpegMemory = 1L << 30;
// progressive files can hold a great many tiny scans; real encoders write a dozen or so
constexpr int MaxScans = 1000;
constexpr int RowsPerRead = 16;

struct TJpegError {
    jpeg_error_mgr FMgr;
    std::jmp_buf FJump;
    char FMessage[JMSG_LENGTH_MAX];
};

void OnErrorExit(j_common_ptr cinfo) {
    auto *error = reinterpret_cast<TJpegError *>(cinfo->err);
    error->FMgr.format_message(cinfo, error->FMessage);
    std::longjmp(error->FJump, 1);
}

// Corrupt-data warnings are tolerated as other viewers do, except running out of data: a truncated file,
// or a header claiming more pixels than the data holds, would otherwise decode as a grey remainder.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level == -1 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        OnErrorExit(cinfo);
}

[[noreturn]] void Abort(j_common_ptr cinfo, const char *message) {
    auto *error = reinterpret_cast<TJpegError *>(cinfo->err);
    std::snprintf(error->FMessage, sizeof error->FMessage, "%s", message);
    std::longjmp(error->FJump, 1);
}

void OnProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxScans)
        Abort(cinfo, "too many scans");
}

void InitErrors(TJpegError &error) {
    jpeg_std_error(&error.FMgr);
    error.FMgr.error_exit = OnErrorExit;
    error.FMgr.emit_message = OnMessage;
    error.FMessage[0] = '\0';
}

[[noreturn]] void Fail(const TJpegError &error) {
    throw EGfxError(std::string("JPEG: ") + error.FMessage);
}

// Owns a decompressor from a successful jpeg_create_decompress on.
struct TDecompressor {
    jpeg_decompress_struct FInfo{};
    TJpegError FError{};
    jpeg_progress_mgr FProgress{};
    bool FCreated = false;
    ~TDecompressor() {
        if (FCreated)
            jpeg_destroy_decompress(&FInfo);
    }
};

// Reads from data, or from source when one is given.
bool CreateAndReadHeader(TDecompressor &d, std::span<const std::uint8_t> data,
                         jpeg_source_mgr *source = nullptr) {
    InitErrors(d.FError);
    d.FInfo.err = &d.FError.FMgr;
    if (setjmp(d.FError.FJump))
        return false;
    jpeg_create_decompress(&d.FInfo);
    d.FCreated = true;
    d.FProgress.progress_monitor = OnProgress;
    d.FInfo.progress = &d.FProgress;
    d.FInfo.mem->max_memory_to_use = MaxLibjpegMemory;
    if (source)
        d.FInfo.src = source;
    else
        jpeg_mem_src(&d.FInfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.FInfo, TRUE);
    return true;
}

bool StartDecompress(TDecompressor &d) {
    if (setjmp(d.FError.FJump))
        return false;
    jpeg_start_decompress(&d.FInfo);
    return true;
}

bool ReadScanlines(TDecompressor &d, JSAMPROW *rows, JDIMENSION count, JDIMENSION &got) {
    if (setjmp(d.FError.FJump))
        return false;
    got = jpeg_read_scanlines(&d.FInfo, rows, count);
    return true;
}

bool SkipScanlines(TDecompressor &d, JDIMENSION count) {
    if (setjmp(d.FError.FJump))
        return false;
    jpeg_skip_scanlines(&d.FInfo, count);
    return true;
}

bool FinishDecompress(TDecompressor &d) {
    if (setjmp(d.FError.FJump))
        return false;
    jpeg_finish_decompress(&d.FInfo);
    return true;
}

// libjpeg cannot turn CMYK into RGB; such rows arrive as C, M, Y, K bytes and are converted in place.
// Adobe's files store the inks inverted.
void CmykToRgb(std::uint32_t *row, int width, bool inverted) {
    auto *bytes = reinterpret_cast<std::uint8_t *>(row);
    for (int x = 0; x < width; ++x, bytes += 4) {
        unsigned c = bytes[0], m = bytes[1], y = bytes[2], k = bytes[3];
        if (!inverted)
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        const std::uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
        row[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// Feeds libjpeg from a file read in pieces. The end of the file is handled as jpeg_mem_src does: a
// warning (which OnMessage turns into an error) and an inserted end-of-image marker.
struct TFileSourceMgr {
    jpeg_source_mgr FMgr{};
    TGfxFileSource *FFile = nullptr;
    JOCTET FEnd[2] = {0xFF, JPEG_EOI};
};

void OnInitSource(j_decompress_ptr) {}

boolean OnFillInput(j_decompress_ptr cinfo) {
    auto *src = reinterpret_cast<TFileSourceMgr *>(cinfo->src);
    const std::span<const std::uint8_t> piece = src->FFile->Next();
    if (src->FFile->Failed())
        Abort(reinterpret_cast<j_common_ptr>(cinfo), "cannot read the file");
    if (piece.empty()) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->FMgr.next_input_byte = src->FEnd;
        src->FMgr.bytes_in_buffer = 2;
        return TRUE;
    }
    src->FMgr.next_input_byte = piece.data();
    src->FMgr.bytes_in_buffer = piece.size();
    return TRUE;
}

void OnSkipInput(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr *src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        src->bytes_in_buffer = 0;
        OnFillInput(cinfo);
    }
    if (count > 0) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void OnTermSource(j_decompress_ptr) {}

// Collects the compressed bytes in a fixed block and appends them to the output vector.
struct TVectorDestination {
    jpeg_destination_mgr FMgr{};
    std::vector<std::uint8_t> *FOut = nullptr;
    JOCTET FBlock[65536];
};

bool Append(TVectorDestination &dest, std::size_t count) {
    try {
        dest.FOut->insert(dest.FOut->end(), dest.FBlock, dest.FBlock + count);
        return true;
    } catch (...) {
        return false;
    }
}

void OnInitDestination(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<TVectorDestination *>(cinfo->dest);
    dest->FMgr.next_output_byte = dest->FBlock;
    dest->FMgr.free_in_buffer = sizeof dest->FBlock;
}

boolean OnEmptyOutput(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<TVectorDestination *>(cinfo->dest);
    if (!Append(*dest, sizeof dest->FBlock))
        Abort(reinterpret_cast<j_common_ptr>(cinfo), "out of memory");
    OnInitDestination(cinfo);
    return TRUE;
}

void OnTermDestination(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<TVectorDestination *>(cinfo->dest);
    if (!Append(*dest, sizeof dest->FBlock - dest->FMgr.free_in_buffer))
        Abort(reinterpret_cast<j_common_ptr>(cinfo), "out of memory");
}

struct TCompressor {
    jpeg_compress_struct FInfo{};
    TJpegError FError{};
    TVectorDestination FDest;
    bool FCreated = false;
    ~TCompressor() {
        if (FCreated)
            jpeg_destroy_compress(&FInfo);
    }
};

bool Compress(TCompressor &c, const TPixelBuffer &image, int quality) {
    InitErrors(c.FError);
    c.FInfo.err = &c.FError.FMgr;
    if (setjmp(c.FError.FJump))
        return false;
    jpeg_create_compress(&c.FInfo);
    c.FCreated = true;
    c.FDest.FMgr.init_destination = OnInitDestination;
    c.FDest.FMgr.empty_output_buffer = OnEmptyOutput;
    c.FDest.FMgr.term_destination = OnTermDestination;
    c.FInfo.dest = &c.FDest.FMgr;
    c.FInfo.image_width = static_cast<JDIMENSION>(image.Width);
    c.FInfo.image_height = static_cast<JDIMENSION>(image.Height);
    c.FInfo.input_components = 4;
    c.FInfo.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&c.FInfo);
    jpeg_set_quality(&c.FInfo, quality, TRUE);
    jpeg_start_compress(&c.FInfo, TRUE);
    while (c.FInfo.next_scanline < c.FInfo.image_height) {
        // libjpeg only reads the rows it is given
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            const_cast<std::uint32_t *>(image.Row(static_cast<int>(c.FInfo.next_scanline))));
        jpeg_write_scanlines(&c.FInfo, &row, 1);
    }
    jpeg_finish_compress(&c.FInfo);
    return true;
}

} // namespace

TPixelBuffer JpegDecode(std::span<const std::uint8_t> data) {
    if (data.size() < 4)
        throw EGfxError("JPEG: file is too short");
    TDecompressor d;
    if (!CreateAndReadHeader(d, data))
        Fail(d.FError);
    const JDIMENSION width = d.FInfo.image_width, height = d.FInfo.image_height;
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide)
        throw EGfxError("JPEG: unsupported picture size " + std::to_string(width) + " x " +
                        std::to_string(height));
    const bool cmyk = d.FInfo.jpeg_color_space == JCS_CMYK || d.FInfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        d.FInfo.out_color_space = JCS_CMYK;
    else
        d.FInfo.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    if (!StartDecompress(d))
        Fail(d.FError);
    if (d.FInfo.output_width != width || d.FInfo.output_height != height || d.FInfo.output_components != 4)
        throw EGfxError("JPEG: unexpected output layout");

    TPixelBuffer image;
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(height);
    // Rows are added as they are decoded, so a file that ends early never commits the whole picture.
    image.Pixels.reserve(std::size_t{width} * height);
    JSAMPROW rows[RowsPerRead];
    for (JDIMENSION y = 0; y < height;) {
        const JDIMENSION count = std::min<JDIMENSION>(RowsPerRead, height - y);
        image.Pixels.resize(std::size_t{width} * (y + count));
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(image.Row(static_cast<int>(y + i)));
        for (JDIMENSION done = 0; done < count;) {
            JDIMENSION got = 0;
            if (!ReadScanlines(d, rows + done, count - done, got))
                Fail(d.FError);
            done += got;
        }
        if (cmyk)
            for (JDIMENSION i = 0; i < count; ++i)
                CmykToRgb(image.Row(static_cast<int>(y + i)), image.Width, d.FInfo.saw_Adobe_marker);
        y += count;
    }
    if (!FinishDecompress(d))
        Fail(d.FError);
    return image;
}

std::vector<std::uint8_t> JpegEncode(const TPixelBuffer &image, int quality) {
    if (image.Width <= 0 || image.Height <= 0 || image.Width > MaxSide || image.Height > MaxSide ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        throw EGfxError("JPEG: cannot write a picture of " + std::to_string(image.Width) + " x " +
                        std::to_string(image.Height) + " pixels");
    if (quality < 1 || quality > 100)
        throw EGfxError("JPEG: quality must be 1 to 100");
    std::vector<std::uint8_t> out;
    TCompressor c;
    c.FDest.FOut = &out;
    if (!Compress(c, image, quality))
        Fail(c.FError);
    return out;
}

void JpegDecodeFitted(TGfxFileSource &file, TFitCanvas &canvas) {
    if (file.Size() < 4)
        throw EGfxError("JPEG: file is too short");
    TFileSourceMgr source;
    source.FFile = &file;
    source.FMgr.init_source = OnInitSource;
    source.FMgr.fill_input_buffer = OnFillInput;
    source.FMgr.skip_input_data = OnSkipInput;
    source.FMgr.resync_to_restart = jpeg_resync_to_restart;
    source.FMgr.term_source = OnTermSource;
    TDecompressor d;
    if (!CreateAndReadHeader(d, {}, &source.FMgr))
        Fail(d.FError);
    const JDIMENSION width = d.FInfo.image_width, height = d.FInfo.image_height;
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide)
        throw EGfxError("JPEG: unsupported picture size " + std::to_string(width) + " x " +
                        std::to_string(height));
    const bool cmyk = d.FInfo.jpeg_color_space == JCS_CMYK || d.FInfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        d.FInfo.out_color_space = JCS_CMYK;
    else
        d.FInfo.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    if (!StartDecompress(d))
        Fail(d.FError);
    if (d.FInfo.output_width != width || d.FInfo.output_height != height || d.FInfo.output_components != 4)
        throw EGfxError("JPEG: unexpected output layout");

    canvas.Begin(static_cast<int>(width), static_cast<int>(height), TStretchMode{});
    std::vector<std::uint32_t> row(width);
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
    while (d.FInfo.output_scanline < height) {
        const JDIMENSION y = d.FInfo.output_scanline;
        // The last row is always read: skipping to the end would leave the rest of the data unread and
        // unchecked.
        const JDIMENSION wanted = std::min<JDIMENSION>(static_cast<JDIMENSION>(canvas.NextRow()), height - 1);
        if (wanted > y) {
            if (!SkipScanlines(d, wanted - y))
                Fail(d.FError);
            continue;
        }
        JDIMENSION got = 0;
        if (!ReadScanlines(d, rows, 1, got))
            Fail(d.FError);
        if (got == 1 && static_cast<int>(y) == canvas.NextRow()) {
            if (cmyk)
                CmykToRgb(row.data(), static_cast<int>(width), d.FInfo.saw_Adobe_marker);
            canvas.DrawRow(static_cast<int>(y), row.data());
        }
    }
    if (!FinishDecompress(d))
        Fail(d.FError);
}
