// JPEG reading and writing through libjpeg-turbo. The error manager jumps back by longjmp instead of
// ending the process; every setjmp sits in a small function that holds no object with a destructor, and
// the callers turn a failed step into EGfxError with libjpeg's message.
#include "gfx/Jpeg.h"

#include "gfx/FitCanvas.h"
#include "gfx/GfxError.h"
#include "gfx/GfxLimits.h"

// jpeglib.h needs FILE and size_t declared first
#include <cstdio>
#include <jpeglib.h>
// after jpeglib.h, which it builds on
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <string>

namespace {

constexpr int RowsPerRead = 16;

struct TJpegError {
    jpeg_error_mgr FMgr;
    std::jmp_buf FJump;
    char FMessage[JMSG_LENGTH_MAX];
};

void OnErrorExit(j_common_ptr cinfo) {
    auto *error = reinterpret_cast<TJpegError *>(cinfo->err);
    // libjpeg asks for a temporary file when its memory limit, the rest of the load's budget, is reached
    if (error->FMgr.msg_code == JERR_NO_BACKING_STORE)
        std::snprintf(error->FMessage, sizeof error->FMessage,
                      "picture needs more than the %llu MiB one picture may use",
                      static_cast<unsigned long long>(GfxMaxLoadBytes >> 20));
    else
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

// A second guard on the scan count while libjpeg reads, should it find scans that the marker count missed.
void OnProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JpegMaxScans)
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

bool CreateAndReadHeader(TDecompressor &d, std::span<const std::uint8_t> data) {
    InitErrors(d.FError);
    d.FInfo.err = &d.FError.FMgr;
    if (setjmp(d.FError.FJump))
        return false;
    jpeg_create_decompress(&d.FInfo);
    d.FCreated = true;
    d.FProgress.progress_monitor = OnProgress;
    d.FInfo.progress = &d.FProgress;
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

std::uint64_t BlocksOf(const jpeg_component_info &comp) {
    return std::uint64_t{comp.width_in_blocks} * comp.height_in_blocks;
}

// The scans of a file and the blocks they cover, counted from its markers alone (no entropy decoding),
// the way libjpeg finds them: anything between markers is skipped, a marker segment carries its length.
struct TScanWork {
    std::uint64_t FScans = 0;
    std::uint64_t FBlocks = 0;
};

TScanWork ScanWorkOf(std::span<const std::uint8_t> d, const jpeg_decompress_struct &info) {
    constexpr std::uint8_t Sos = 0xDA, Eoi = 0xD9;
    TScanWork work;
    std::size_t pos = 2; // after SOI
    while (pos + 1 < d.size()) {
        const auto *next =
            static_cast<const std::uint8_t *>(std::memchr(d.data() + pos, 0xFF, d.size() - pos));
        if (next == nullptr)
            break;
        pos = static_cast<std::size_t>(next - d.data()) + 1;
        if (pos >= d.size())
            break;
        const std::uint8_t marker = d[pos];
        // stuffed zero, fill byte, restart marker or TEM: part of the data, no segment
        if (marker == 0x00 || marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (marker == Eoi)
            break;
        ++pos;
        if (d.size() - pos < 2)
            break;
        const std::size_t length = std::size_t{d[pos]} << 8 | d[pos + 1];
        if (length < 2 || length > d.size() - pos)
            break;
        if (marker == Sos && length >= 3) {
            ++work.FScans;
            for (std::size_t i = 0, count = d[pos + 2]; i < count && 4 + 2 * i < length; ++i)
                for (int c = 0; c < info.num_components; ++c)
                    if (info.comp_info[c].component_id == d[pos + 3 + 2 * i]) {
                        work.FBlocks += BlocksOf(info.comp_info[c]);
                        break;
                    }
        }
        pos += length;
    }
    return work;
}

// Refuses a file that asks for more scans, or more passes over its blocks, than encoders write; such a
// file costs minutes of decoding for a picture that a dozen scans describe.
void CheckScanWork(std::span<const std::uint8_t> data, const jpeg_decompress_struct &info) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += BlocksOf(info.comp_info[c]);
    const TScanWork work = ScanWorkOf(data, info);
    if (work.FScans > JpegMaxScans)
        throw EGfxError("JPEG: " + std::to_string(work.FScans) + " scans, more than the " +
                        std::to_string(JpegMaxScans) + " a picture may have");
    if (work.FBlocks > JpegMaxPasses * blocks)
        throw EGfxError("JPEG: the scans go over each block " + std::to_string(work.FBlocks / blocks) +
                        " times, more than the " + std::to_string(JpegMaxPasses) + " a picture may ask for");
}

// libjpeg's largest working memory: progressive and multi-scan files keep every coefficient of the
// picture (64 of 2 bytes per block, components padded to whole MCUs) until the last scan.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct &info) {
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &comp = info.comp_info[c];
        const auto roundUp = [](std::uint64_t value, std::uint64_t step) {
            return (value + step - 1) / step * step;
        };
        bytes += roundUp(comp.width_in_blocks, static_cast<std::uint64_t>(comp.h_samp_factor)) *
                 roundUp(comp.height_in_blocks, static_cast<std::uint64_t>(comp.v_samp_factor)) *
                 sizeof(JBLOCK);
    }
    return bytes;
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

namespace {

// Reads the header, makes every check of a load and starts the decompressor; true for CMYK output.
// With scale, the picture is decoded at the smallest size n/8 of the stored one (n = 1 to 8) that is
// at least the size scale gives for the stored size.
bool StartLoad(TDecompressor &d, std::span<const std::uint8_t> data, const TJpegScale *scale = nullptr) {
    if (data.size() < 4)
        throw EGfxError("JPEG: file is too short");
    if (!CreateAndReadHeader(d, data))
        Fail(d.FError);
    const JDIMENSION width = d.FInfo.image_width, height = d.FInfo.image_height;
    if (width == 0 || height == 0)
        throw EGfxError("JPEG: unsupported picture size " + std::to_string(width) + " x " +
                        std::to_string(height));
    GfxCheckPictureSize("JPEG", width, height, CoefficientBytes(d.FInfo));
    CheckScanWork(data, d.FInfo);
    // what the pixels leave of the budget bounds everything libjpeg allocates from here on
    d.FInfo.mem->max_memory_to_use = static_cast<long>(GfxMaxLoadBytes - std::uint64_t{width} * height * 4);
    const bool cmyk = d.FInfo.jpeg_color_space == JCS_CMYK || d.FInfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        d.FInfo.out_color_space = JCS_CMYK;
    else
        d.FInfo.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    JDIMENSION outWidth = width, outHeight = height;
    if (scale) {
        const TGfxSize least = (*scale)(static_cast<int>(width), static_cast<int>(height));
        for (unsigned n = 1; n < 8; ++n) {
            // libjpeg rounds a scaled side up
            const JDIMENSION w = (width * n + 7) / 8, h = (height * n + 7) / 8;
            if (static_cast<std::int64_t>(w) >= least.Width && static_cast<std::int64_t>(h) >= least.Height) {
                d.FInfo.scale_num = n;
                d.FInfo.scale_denom = 8;
                outWidth = w;
                outHeight = h;
                break;
            }
        }
    }
    if (!StartDecompress(d))
        Fail(d.FError);
    if (d.FInfo.output_width != outWidth || d.FInfo.output_height != outHeight ||
        d.FInfo.output_components != 4)
        throw EGfxError("JPEG: unexpected output layout");
    return cmyk;
}

} // namespace

TPixelBuffer JpegDecode(std::span<const std::uint8_t> data, const TJpegScale *scale) {
    TDecompressor d;
    const bool cmyk = StartLoad(d, data, scale);
    const JDIMENSION width = d.FInfo.output_width, height = d.FInfo.output_height;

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
    if (image.Width <= 0 || image.Height <= 0 ||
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

void JpegDecodeFitted(std::span<const std::uint8_t> data, TFitCanvas &canvas) {
    TDecompressor d;
    const bool cmyk = StartLoad(d, data);
    const JDIMENSION width = d.FInfo.output_width, height = d.FInfo.output_height;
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
