// The floor under any PNG decoder: reads a PNG file in pieces and inflates its image data (the IDAT
// chunks, one zlib stream) with plain zlib into a small buffer that is thrown away; no filters, no CRCs,
// no pixels. bench/compare times it against qximg on the same file. Prints the number of inflated bytes.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

std::uint32_t BigEndian32(const unsigned char *p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

unsigned char In[1 << 16];
unsigned char Out[1 << 16];

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: bench_inflate_idat FILE.png\n", stderr);
        return 2;
    }
    std::FILE *file = std::fopen(argv[1], "rb");
    z_stream z{};
    if (file == nullptr || std::fread(In, 1, 8, file) != 8 || inflateInit(&z) != Z_OK)
        return 1;
    std::uint64_t total = 0;
    int status = Z_OK;
    unsigned char header[8];
    while (status == Z_OK && std::fread(header, 1, 8, file) == 8) {
        std::uint32_t left = BigEndian32(header);
        const bool idat = header[4] == 'I' && header[5] == 'D' && header[6] == 'A' && header[7] == 'T';
        if (!idat) {
            std::fseek(file, static_cast<long>(left) + 4, SEEK_CUR);
            continue;
        }
        while (left > 0 && status == Z_OK) {
            const std::size_t piece = std::fread(In, 1, std::min<std::size_t>(left, sizeof In), file);
            if (piece == 0)
                break;
            left -= static_cast<std::uint32_t>(piece);
            z.next_in = In;
            z.avail_in = static_cast<uInt>(piece);
            while (z.avail_in > 0 && status == Z_OK) {
                z.next_out = Out;
                z.avail_out = sizeof Out;
                status = inflate(&z, Z_NO_FLUSH);
                total += sizeof Out - z.avail_out;
            }
        }
        std::fseek(file, 4, SEEK_CUR); // the CRC
    }
    inflateEnd(&z);
    std::fclose(file);
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return status == Z_STREAM_END ? 0 : 1;
}
