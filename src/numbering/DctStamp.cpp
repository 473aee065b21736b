// SPDX-License-Identifier: MIT
#include "numbering/DctStamp.h"

#include "numbering/JpegFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <tuple>

namespace {

// libjpeg's functions, once DctPage found them loaded.
const JpegFunctions& Jpeg()
{
    // StampJpeg's result is dereferenced unchecked, so this may be called only after StampJpeg has
    // returned a table. The DctPage constructor, ReadDctCoefficients and DecodeDctPixels each ask
    // it themselves before they go on to libjpeg.
    std::string why;
    return *StampJpeg(why);
}

// libjpeg's errors end in a long jump back to the call that started the work; only plain
// values live in the frames between, so nothing is left undestroyed.
struct JumpError {
    // Has to stay the first member: JumpBack is handed a pointer to this base and casts it to the
    // whole JumpError.
    jpeg_error_mgr base;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return. The message is formatted first, into the caller's
// JumpError, because the jump abandons the frames in which the failure happened.
void JumpBack(j_common_ptr info)
{
    auto* error = reinterpret_cast<JumpError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->back, 1);
}

// Warnings (a stream cut short, corrupt data) are counted, not printed: such a stream is refused.
void CountWarning(j_common_ptr info, int level)
{
    // libjpeg gives warnings a negative level and trace messages zero or more; the latter are
    // dropped here. The readers look at num_warnings once the work is done.
    if (level < 0)
        ++info->err->num_warnings;
}

void InitError(JumpError& error)
{
    // jpeg_std_error fills in every handler and sets the warning count to zero, so the two
    // replacements have to follow it. The functions that use libjpeg call this before their
    // setjmp, which leaves back unset until then.
    Jpeg().jpeg_std_error(&error.base);
    error.base.error_exit = JumpBack;
    error.base.emit_message = CountWarning;
    error.message[0] = '\0';
}

// The cosines of the 8-point DCT, C(u) folded in: kBasis[u][x] = C(u) cos((2x + 1) u pi / 16) / 2.
const std::array<std::array<double, 8>, 8>& Basis()
{
    // Computed once, on first use. For u = 0 each entry is sqrt(0.5) / 2, about 0.354, and two
    // such factors make 1/8: a dequantised DC value of 8 moves all 64 samples by 1.
    static const auto basis = [] {
        std::array<std::array<double, 8>, 8> b{};
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                b[static_cast<std::size_t>(u)][static_cast<std::size_t>(x)] =
                    (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * std::numbers::pi / 16) / 2;
        return b;
    }();
    return basis;
}

// The samples of a block (level shifted back, rounded, clamped) from its coefficients.
std::array<double, 64> Inverse(const JCOEF* coef, const JQUANT_TBL& quant)
{
    // The two-dimensional transform is done as two one-dimensional ones, first over u in each row
    // of coefficients, then over v in each column, which takes 16 products per sample instead of
    // 64. With a DC coefficient of 10, a quantiser of 16 and nothing else, each sample is 160 / 8
    // + 128 = 148.
    const auto& b = Basis();
    std::array<double, 64> rows{}, out{};
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += b[static_cast<std::size_t>(u)][static_cast<std::size_t>(x)] * coef[v * 8 + u] *
                       quant.quantval[v * 8 + u];
            rows[static_cast<std::size_t>(v * 8 + x)] = sum;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                sum += b[static_cast<std::size_t>(v)][static_cast<std::size_t>(y)] *
                       rows[static_cast<std::size_t>(v * 8 + x)];
            out[static_cast<std::size_t>(y * 8 + x)] = std::clamp(std::round(sum + 128), 0.0, 255.0);
        }
    return out;
}

// The coefficients of a block of sample changes, unquantised.
std::array<double, 64> Forward(const std::array<double, 64>& samples)
{
    // The same basis applied the other way round, which undoes the sums of Inverse because the
    // basis is orthonormal. No level shift of 128 is taken off, since the input is a difference of
    // samples: a change of 20 in all 64 gives 160 as the DC value and 0 elsewhere.
    const auto& b = Basis();
    std::array<double, 64> rows{}, out{};
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += b[static_cast<std::size_t>(u)][static_cast<std::size_t>(x)] *
                       samples[static_cast<std::size_t>(y * 8 + x)];
            rows[static_cast<std::size_t>(y * 8 + u)] = sum;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += b[static_cast<std::size_t>(v)][static_cast<std::size_t>(y)] *
                       rows[static_cast<std::size_t>(y * 8 + u)];
            out[static_cast<std::size_t>(v * 8 + u)] = sum;
        }
    return out;
}

// How often a changed block's remaining error is transformed and quantised again.
constexpr int kPasses = 4;

std::uint8_t Byte(double value)
{
    // Rounded before clamping, so 255.5 becomes 256 and then 255, and a negative result of the
    // colour conversion becomes 0 instead of wrapping.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
}

// The component values of the PostScript's samples, and back, for the stream's colour space.
void ToComponents(J_COLOR_SPACE space, const std::uint8_t* samples, double* components)
{
    // The weights of each chroma line add up to 0, so a grey pixel lands on the neutral 128: (100,
    // 100, 100) gives 100, 128, 128.
    const auto ycc = [](double r, double g, double b, double* out) {
        out[0] = 0.299 * r + 0.587 * g + 0.114 * b;
        out[1] = -0.168735892 * r - 0.331264108 * g + 0.5 * b + 128;
        out[2] = 0.5 * r - 0.418687589 * g - 0.081312411 * b + 128;
    };
    switch (space) {
    case JCS_YCbCr:
        ycc(samples[0], samples[1], samples[2], components);
        return;
    case JCS_YCCK:
        // YCCK holds the complements of C, M and Y as if they were R, G and B, while K goes
        // through unchanged. No ink (0, 0, 0) becomes 255, 128, 128.
        ycc(255 - samples[0], 255 - samples[1], 255 - samples[2], components);
        components[3] = samples[3];
        return;
    case JCS_RGB:
    case JCS_CMYK:
        for (int c = 0; c < (space == JCS_RGB ? 3 : 4); ++c)
            components[c] = samples[c];
        return;
    default:
        components[0] = samples[0];
        return;
    }
}

void FromComponents(J_COLOR_SPACE space, const double* components, std::uint8_t* samples)
{
    // The inverse of ycc in ToComponents. Its results can lie outside 0 to 255, which is why each
    // goes through Byte.
    const auto rgb = [](const double* ycc, double* out) {
        out[0] = ycc[0] + 1.402 * (ycc[2] - 128);
        out[1] = ycc[0] - 0.344136286 * (ycc[1] - 128) - 0.714136286 * (ycc[2] - 128);
        out[2] = ycc[0] + 1.772 * (ycc[1] - 128);
    };
    double three[3];
    switch (space) {
    case JCS_YCbCr:
        rgb(components, three);
        for (int c = 0; c < 3; ++c)
            samples[c] = Byte(three[c]);
        return;
    case JCS_YCCK:
        rgb(components, three);
        for (int c = 0; c < 3; ++c)
            samples[c] = Byte(255 - three[c]);
        samples[3] = Byte(components[3]);
        return;
    case JCS_RGB:
    case JCS_CMYK:
        for (int c = 0; c < (space == JCS_RGB ? 3 : 4); ++c)
            samples[c] = Byte(components[c]);
        return;
    default:
        samples[0] = Byte(components[0]);
        return;
    }
}

int ChannelsOf(J_COLOR_SPACE space)
{
    // Any space not named here counts as 3 channels, an unknown one too; it is the constructor
    // that refuses unknown spaces.
    return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK || space == JCS_YCCK ? 4 : 3;
}

// The scans of a stream as libjpeg writes them: the components of each SOS, its spectral
// selection and successive approximation; empty when the stream's segments cannot be followed.
std::vector<jpeg_scan_info> ScansOf(std::span<const unsigned char> jpeg, const jpeg_decompress_struct& info)
{
    std::vector<jpeg_scan_info> scans;
    // Starts behind the two bytes of the SOI marker, which has no length field.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF)
            return {};
        const unsigned char marker = jpeg[at + 1];
        // A marker may be preceded by any number of 0xFF fill bytes; stepping one byte on makes
        // the next 0xFF the candidate.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            break;
        // Big-endian, and counting its own two bytes but not the marker's, so the next segment
        // starts at at + 2 + length.
        const std::size_t length = static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (at + 2 + length > jpeg.size() || length < 2)
            return {};
        if (marker == 0xDA) {
            const unsigned char* s = jpeg.data() + at + 4;
            jpeg_scan_info scan{};
            scan.comps_in_scan = s[0];
            // The segment needs 2 bytes of length, 1 of count, 2 for each component and 3 of scan
            // parameters: 12 for three components.
            if (scan.comps_in_scan < 1 || scan.comps_in_scan > MAX_COMPS_IN_SCAN || length < 6u + 2u * s[0])
                return {};
            for (int n = 0; n < scan.comps_in_scan; ++n) {
                // The file names a component by its id, which can be any byte, whereas
                // jpeg_scan_info wants the position in comp_info. An id that the frame header does
                // not have makes the whole script unusable.
                const int id = s[1 + 2 * n];
                int index = -1;
                for (int c = 0; c < info.num_components; ++c)
                    if (info.comp_info[c].component_id == id)
                        index = c;
                if (index < 0)
                    return {};
                scan.component_index[n] = index;
            }
            const unsigned char* tail = s + 1 + 2 * scan.comps_in_scan;
            scan.Ss = tail[0];
            scan.Se = tail[1];
            // One byte holds both bit positions of the successive approximation: 0x21 gives Ah = 2
            // and Al = 1.
            scan.Ah = tail[2] >> 4;
            scan.Al = tail[2] & 15;
            scans.push_back(scan);
            // The entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
            at += 2 + length;
            // When the bytes run out before a marker, the outer loop ends as well and the scans
            // found so far are returned.
            while (at + 1 < jpeg.size() &&
                   !(jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
                ++at;
            continue;
        }
        at += 2 + length;
    }
    return scans;
}

} // namespace

// Holds the decompressor open for the life of the page. The coefficient arrays belong to info's
// memory manager, so they are valid until the destructor destroys info, and both Draw and Write
// work on them in place.
struct DctPage::State {
    JumpError error{};
    jpeg_decompress_struct info{};
    // Stays false when libjpeg was not found or the decompressor could not be made; the destructor
    // then leaves Jpeg() alone.
    bool created = false;
    jvirt_barray_ptr* coefficients = nullptr;
    // A view, not a copy: the caller's bytes have to outlive the page, because Write goes through
    // them again for the scan script.
    std::span<const unsigned char> jpeg;
    std::uint64_t streamBytes = 0;
    // The samples of the blocks decoded so far, by component, row and column.
    std::map<std::tuple<int, int, int>, std::array<double, 64>> decoded;

    ~State()
    {
        if (created)
            Jpeg().jpeg_destroy_decompress(&info);
    }

    JBLOCKROW Block(int c, int column, int row)
    {
        // TRUE asks for write access, so that changes to the block are kept if libjpeg swaps the
        // array out. Element 0 of the result is the block at column. The pointer should be used
        // before the next access to the same array, which may move the rows.
        jpeg_component_info& comp = info.comp_info[c];
        JBLOCKARRAY rows = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), coefficients[c],
                                                           static_cast<JDIMENSION>(row), 1, TRUE);
        static_cast<void>(comp);
        return rows[0] + column;
    }

    const std::array<double, 64>& Samples(int c, int column, int row)
    {
        // Decoded on first request and kept. Whoever changes a block's coefficients has to erase
        // its entry, as Draw does, or the old samples would be returned. The key puts the row
        // before the column, unlike the parameters.
        const auto key = std::make_tuple(c, row, column);
        auto found = decoded.find(key);
        if (found == decoded.end())
            found = decoded.emplace(key, Inverse(Block(c, column, row)[0], *info.comp_info[c].quant_table)).first;
        return found->second;
    }
};

namespace {

// Reads the stream's header and coefficients into state; false with libjpeg's message.
bool ReadStream(DctPage::State& state)
{
    jpeg_decompress_struct& info = state.info;
    info.err = &state.error.base;
    InitError(state.error);
    // Returns 0 now; an error in one of the calls below comes back here with 1 and the message in
    // state.error.
    if (setjmp(state.error.back))
        return false;
    Jpeg().jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    state.created = true;
    Jpeg().jpeg_mem_src(&info, state.jpeg.data(), static_cast<unsigned long>(state.jpeg.size()));
    // Markers are kept just when asked for before the header is read. All comments and APP0 to
    // APP15 are saved at full length, as WriteStream copies them from marker_list to the new
    // stream.
    Jpeg().jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m)
        Jpeg().jpeg_save_markers(&info, JPEG_APP0 + m, 0xFFFF);
    Jpeg().jpeg_read_header(&info, TRUE);
    // Reads the entropy-coded data of every scan and stops at the quantised coefficients, so a
    // block that is not drawn on loses nothing.
    state.coefficients = Jpeg().jpeg_read_coefficients(&info);
    // What libjpeg left unread lies behind the end of the image: of 1000 bytes with 40 left over,
    // the stream is 960.
    state.streamBytes = state.jpeg.size() - info.src->bytes_in_buffer;
    return true;
}

} // namespace

DctPage::DctPage(std::span<const unsigned char> jpeg) : m_state(std::make_unique<State>())
{
    m_state->jpeg = jpeg;
    // The reason goes straight into m_refusal. A non-empty m_refusal marks the page as one that
    // Write turns down, and each check below leaves with it set.
    if (StampJpeg(m_refusal) == nullptr)
        return;
    if (!ReadStream(*m_state)) {
        m_refusal = std::string("JPEGデータを読めません（") + m_state->error.message + "）";
        return;
    }
    const jpeg_decompress_struct& info = m_state->info;
    if (info.err->num_warnings > 0) {
        m_refusal = "JPEGデータが壊れています";
        return;
    }
    if (info.data_precision != 8) {
        m_refusal = "JPEGデータ: 8ビットの成分だけ書き込めます";
        return;
    }
    const J_COLOR_SPACE space = info.jpeg_color_space;
    // A colour space counts as known only with its own number of components; the conversions index
    // samples and components by that number.
    const int expected = space == JCS_GRAYSCALE                   ? 1
                         : space == JCS_YCbCr || space == JCS_RGB ? 3
                         : space == JCS_CMYK || space == JCS_YCCK ? 4
                                                                  : 0;
    if (expected == 0 || info.num_components != expected) {
        m_refusal = "JPEGデータ: 色空間が分かりません";
        return;
    }
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        // Draw takes each sample to cover a whole number of pixels in both directions: factors 2
        // and 1 give 2, while 3 and 2 are refused. Inverse needs the quantisation table of each
        // component.
        if (info.max_h_samp_factor % comp.h_samp_factor != 0 || info.max_v_samp_factor % comp.v_samp_factor != 0 ||
            comp.quant_table == nullptr) {
            m_refusal = "JPEGデータ: サンプリングの比が整数ではありません";
            return;
        }
    }
}

DctPage::~DctPage() = default;

int DctPage::Width() const
{
    return static_cast<int>(m_state->info.image_width);
}

int DctPage::Height() const
{
    return static_cast<int>(m_state->info.image_height);
}

int DctPage::Channels() const
{
    return ChannelsOf(m_state->info.jpeg_color_space);
}

std::uint64_t DctPage::StreamBytes() const
{
    return m_state->streamBytes;
}

void DctPage::Samples(long long x, long long y, std::uint8_t* samples)
{
    const jpeg_decompress_struct& info = m_state->info;
    double components[4] = {};
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        // Scales the pixel to the component's own grid without interpolating. With factor 1 of 2,
        // x = 37 is sample 18, which lies in block 2 at position 2. The caller keeps x and y
        // inside the image; they are not checked here.
        const long long cx = x * comp.h_samp_factor / info.max_h_samp_factor;
        const long long cy = y * comp.v_samp_factor / info.max_v_samp_factor;
        components[c] = m_state->Samples(c, static_cast<int>(cx / 8),
                                         static_cast<int>(cy / 8))[static_cast<std::size_t>((cy % 8) * 8 + cx % 8)];
    }
    FromComponents(info.jpeg_color_space, components, samples);
}

void DctPage::Draw(const PixelRect& area, const PixelTarget& target)
{
    jpeg_decompress_struct& info = m_state->info;
    const long long W = info.image_width, H = info.image_height;
    // The area is cut to the image, right and bottom being exclusive. When nothing is left, target
    // is not asked at all.
    const long long left = std::max(0ll, area.left), top = std::max(0ll, area.top);
    const long long right = std::min(W, area.right), bottom = std::min(H, area.bottom);
    if (right <= left || bottom <= top)
        return;
    // What target gives each pixel of the area, as component values.
    const auto width = static_cast<std::size_t>(right - left);
    // Row by row over the clipped area. Target is asked once for each pixel, before a coefficient
    // changes, so all components are built from the same answers.
    std::vector<std::array<double, 4>> wanted(width * static_cast<std::size_t>(bottom - top));
    std::vector<bool> drawn(wanted.size());
    for (long long y = top; y < bottom; ++y)
        for (long long x = left; x < right; ++x) {
            std::uint8_t samples[4] = {};
            const std::size_t at = static_cast<std::size_t>(y - top) * width + static_cast<std::size_t>(x - left);
            // A false from target leaves the pixel as it is in the image; drawn keeps that apart
            // from a pixel painted with zeros.
            if (target(x, y, samples)) {
                drawn[at] = true;
                ToComponents(info.jpeg_color_space, samples, wanted[at].data());
            }
        }
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        // Pixels per sample of this component across and down, 2 and 2 for chroma at half
        // resolution; the constructor made sure that the divisions are exact.
        const long long sx = info.max_h_samp_factor / comp.h_samp_factor;
        const long long sy = info.max_v_samp_factor / comp.v_samp_factor;
        // The blocks that the area touches, both ends included, hence right - 1. With left 100,
        // right 120 and sx 2 these are 100 / 2 / 8 = 6 to 119 / 2 / 8 = 7.
        const long long bx0 = left / sx / 8, bx1 = std::min<long long>((right - 1) / sx / 8, comp.width_in_blocks - 1);
        const long long by0 = top / sy / 8, by1 = std::min<long long>((bottom - 1) / sy / 8, comp.height_in_blocks - 1);
        for (long long by = by0; by <= by1; ++by)
            for (long long bx = bx0; bx <= bx1; ++bx) {
                // Copied, because the cache entry is erased below once the block has changed.
                const std::array<double, 64> old = m_state->Samples(c, static_cast<int>(bx), static_cast<int>(by));
                // What each sample should become: drawn ones the mean over the pixels they cover
                // (the pixels not drawn keeping theirs), the others what they were.
                std::array<double, 64> goal = old;
                bool changed = false;
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i) {
                        const double before = old[static_cast<std::size_t>(j * 8 + i)];
                        double sum = 0;
                        int pixels = 0, hits = 0;
                        for (long long y = (by * 8 + j) * sy; y < (by * 8 + j + 1) * sy; ++y)
                            for (long long x = (bx * 8 + i) * sx; x < (bx * 8 + i + 1) * sx; ++x) {
                                // Samples at the right and bottom edge can reach past the image;
                                // the pixels out there have no say in the mean.
                                if (x >= W || y >= H)
                                    continue;
                                ++pixels;
                                const bool inside = x >= left && x < right && y >= top && y < bottom;
                                const std::size_t at = inside ? static_cast<std::size_t>(y - top) * width +
                                                                    static_cast<std::size_t>(x - left)
                                                              : 0;
                                if (inside && drawn[at]) {
                                    sum += wanted[at][static_cast<std::size_t>(c)];
                                    ++hits;
                                } else {
                                    sum += before;
                                }
                            }
                        // A sample without a drawn pixel keeps its value in goal. Past this point
                        // pixels is at least 1, so the division below is defined.
                        if (hits == 0)
                            continue;
                        // With 2 by 2 pixels per sample, one drawn as 0 and the sample at 200
                        // before, the mean is (0 + 3 * 200) / 4 = 150.
                        const double after = std::clamp(std::round(sum / pixels), 0.0, 255.0);
                        goal[static_cast<std::size_t>(j * 8 + i)] = after;
                        changed = changed || after != before;
                    }
                // A block whose samples all stay the same keeps its stored coefficients bit for
                // bit and is not listed as changed.
                if (!changed)
                    continue;
                // Points into the stored array, so the assignments below are what Write later puts
                // into the stream.
                JCOEF* coef = m_state->Block(c, static_cast<int>(bx), static_cast<int>(by))[0];
                const JQUANT_TBL& quant = *comp.quant_table;
                // The change transformed and quantised, and what quantising left of it again, a few
                // times: each pass brings the decoded block nearer the goal on the file's grid.
                std::array<double, 64> current = old;
                for (int pass = 0; pass < kPasses; ++pass) {
                    std::array<double, 64> change{};
                    double largest = 0;
                    for (std::size_t k = 0; k < 64; ++k) {
                        change[k] = goal[k] - current[k];
                        largest = std::max(largest, std::abs(change[k]));
                    }
                    // Both goal and current hold whole numbers, so a largest change below 1 means
                    // that the block decodes to exactly the goal.
                    if (largest < 1)
                        break;
                    const std::array<double, 64> delta = Forward(change);
                    for (int k = 0; k < 64; ++k) {
                        const long limit = k == 0 ? 2047 : 1023;
                        // The change is added in steps of the quantiser: with 16, a delta of 160
                        // adds 10 to the coefficient, while a delta of 7 rounds to 0 and stays
                        // behind as error. The clamp, wider for the DC value at k = 0, comes
                        // before the narrowing to JCOEF.
                        const long value =
                            coef[k] + std::lround(delta[static_cast<std::size_t>(k)] / quant.quantval[k]);
                        coef[k] = static_cast<JCOEF>(std::clamp(value, -limit, limit));
                    }
                    // Decoded again from the quantised values, so the next pass sees the rounding
                    // and clamping that a reader of the file would get.
                    current = Inverse(coef, quant);
                }
                // The next call of Samples then decodes the new coefficients, which a second Draw
                // over the same block relies on. The key has the row first, the DctBlock below the
                // column.
                m_state->decoded.erase(std::make_tuple(c, static_cast<int>(by), static_cast<int>(bx)));
                const DctBlock block{c, static_cast<int>(bx), static_cast<int>(by)};
                // Drawing over the same block again, in this call or a later one, does not list it
                // twice.
                if (std::find(m_changed.begin(), m_changed.end(), block) == m_changed.end())
                    m_changed.push_back(block);
            }
    }
}

namespace {

// The output of jpeg_mem_dest: libjpeg allocates the bytes with malloc, and Write copies them and
// releases them with std::free.
struct Written {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
};

// The coefficients written as a stream of the source's parameters; optimise computes Huffman
// tables of their own instead of the source's. false with libjpeg's message in error.
bool WriteStream(DctPage::State& state, bool optimise, const jpeg_scan_info* scans, int scanCount, Written& out,
                 JumpError& error)
{
    jpeg_compress_struct dst{};
    dst.err = &error.base;
    InitError(error);
    // volatile: the long jump may come once the structure is made.
    volatile bool created = false;
    if (setjmp(error.back)) {
        if (created)
            Jpeg().jpeg_destroy_compress(&dst);
        return false;
    }
    Jpeg().jpeg_CreateCompress(&dst, JPEG_LIB_VERSION, sizeof(dst));
    created = true;
    Jpeg().jpeg_mem_dest(&dst, &out.bytes, &out.size);
    jpeg_decompress_struct& src = state.info;
    // Takes over size, colour space, sampling and quantisation tables, and sets everything else to
    // libjpeg's defaults. It therefore has to precede the settings below, which it would
    // overwrite.
    Jpeg().jpeg_copy_critical_parameters(&src, &dst);
    // The source's own APP markers are copied as they are, JFIF and Adobe among them.
    dst.write_JFIF_header = FALSE;
    dst.write_Adobe_marker = FALSE;
    dst.restart_interval = src.restart_interval;
    dst.arith_code = src.arith_code;
    dst.optimize_coding = optimise ? TRUE : FALSE;
    for (int c = 0; c < src.num_components; ++c) {
        // The table numbers have to match the source's, since the tables copied below stay in
        // their slots.
        dst.comp_info[c].dc_tbl_no = src.comp_info[c].dc_tbl_no;
        dst.comp_info[c].ac_tbl_no = src.comp_info[c].ac_tbl_no;
    }
    if (!optimise)
        for (int n = 0; n < NUM_HUFF_TBLS; ++n) {
            JHUFF_TBL** tables[2][2] = {{&src.dc_huff_tbl_ptrs[n], &dst.dc_huff_tbl_ptrs[n]},
                                        {&src.ac_huff_tbl_ptrs[n], &dst.ac_huff_tbl_ptrs[n]}};
            for (auto& pair : tables) {
                // A slot that the source does not use is passed over; one that dst has not set up
                // yet is allocated before the copy. Clearing sent_table makes libjpeg write the
                // table into the new stream.
                if (*pair[0] == nullptr)
                    continue;
                if (*pair[1] == nullptr)
                    *pair[1] = Jpeg().jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&dst));
                std::memcpy((*pair[1])->bits, (*pair[0])->bits, sizeof((*pair[0])->bits));
                std::memcpy((*pair[1])->huffval, (*pair[0])->huffval, sizeof((*pair[0])->huffval));
                (*pair[1])->sent_table = FALSE;
            }
        }
    // A single sequential scan is left to libjpeg's default. The script is stored as a pointer, so
    // the caller's array has to live until the stream is finished.
    if (scanCount > 1 || src.progressive_mode) {
        dst.scan_info = scans;
        dst.num_scans = scanCount;
    }
    Jpeg().jpeg_write_coefficients(&dst, state.coefficients);
    // Saved markers go in after jpeg_write_coefficients has begun the stream and before
    // jpeg_finish_compress, which writes the image data.
    for (jpeg_saved_marker_ptr marker = src.marker_list; marker != nullptr; marker = marker->next)
        Jpeg().jpeg_write_marker(&dst, marker->marker, marker->data, marker->data_length);
    Jpeg().jpeg_finish_compress(&dst);
    Jpeg().jpeg_destroy_compress(&dst);
    created = false;
    return true;
}

bool SameCoefficients(const DctCoefficients& a, const DctCoefficients& b)
{
    // Compares the number of components and their values; block counts and sampling factors are
    // not looked at.
    if (a.components.size() != b.components.size())
        return false;
    for (std::size_t c = 0; c < a.components.size(); ++c)
        if (a.components[c].values != b.components[c].values)
            return false;
    return true;
}

} // namespace

std::vector<unsigned char> DctPage::Write(std::string& why)
{
    if (!m_refusal.empty()) {
        why = m_refusal;
        return {};
    }
    const std::vector<jpeg_scan_info> scans = ScansOf(m_state->jpeg, m_state->info);
    // A progressive stream cannot be rebuilt without its script. For a sequential one an empty
    // list is accepted: WriteStream then gets a count of 0 and leaves the scan to libjpeg.
    if (m_state->info.progressive_mode && scans.empty()) {
        why = "JPEGデータ: スキャンを読めません";
        return {};
    }
    // What the stream must hold: the coefficients as the drawing left them.
    DctCoefficients wanted;
    const jpeg_decompress_struct& info = m_state->info;
    wanted.maxH = info.max_h_samp_factor;
    wanted.maxV = info.max_v_samp_factor;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& source = info.comp_info[c];
        auto& comp = wanted.components.emplace_back();
        comp.columns = static_cast<int>(source.width_in_blocks);
        comp.rows = static_cast<int>(source.height_in_blocks);
        comp.h = source.h_samp_factor;
        comp.v = source.v_samp_factor;
        comp.values.resize(static_cast<std::size_t>(comp.columns) * static_cast<std::size_t>(comp.rows) * 64);
        for (int row = 0; row < comp.rows; ++row)
            for (int column = 0; column < comp.columns; ++column) {
                const JCOEF* coef = m_state->Block(c, column, row)[0];
                // Blocks lie row by row, 64 values each: with 10 columns, row 2 and column 3 start
                // at (2 * 10 + 3) * 64 = 1472. ReadAll uses the same layout, which the comparison
                // below depends on.
                std::copy(coef, coef + 64,
                          comp.values.begin() + (static_cast<std::ptrdiff_t>(row) * comp.columns + column) * 64);
            }
    }
    // The file's Huffman tables first; a changed block may need a code they lack, which libjpeg
    // does not notice: the stream is read back, and written with tables of its own when it
    // does not hold the coefficients.
    for (const bool optimise : {m_state->info.progressive_mode != 0, true}) {
        Written out;
        JumpError error{};
        const bool written = WriteStream(*m_state, optimise, scans.data(), static_cast<int>(scans.size()), out, error);
        std::vector<unsigned char> bytes;
        // The bytes move into a vector before the malloc'd buffer is released.
        if (written)
            bytes.assign(out.bytes, out.bytes + out.size);
        std::free(out.bytes);
        if (!written) {
            why = std::string("JPEGデータを書けません（") + error.message + "）";
            // A failed round leaves its message in why and the next is tried. That message stays
            // even when the second round succeeds, so an empty result is the sign of failure, not
            // a filled why.
            continue;
        }
        // A stream that cannot be read back cleanly gives no components at all, so it fails this
        // comparison too.
        if (SameCoefficients(ReadDctCoefficients(bytes), wanted))
            return bytes;
        why = "JPEGデータ: 書いたデータが係数を保てません";
    }
    return {};
}

namespace {

bool ReadAll(std::span<const unsigned char> jpeg, DctCoefficients& out, JumpError& error, jpeg_decompress_struct& info)
{
    // The caller owns info, error and out: after a long jump it can still destroy the
    // decompressor, and the vectors filled here are released in its frame.
    info.err = &error.base;
    InitError(error);
    if (setjmp(error.back))
        return false;
    Jpeg().jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    Jpeg().jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    Jpeg().jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = Jpeg().jpeg_read_coefficients(&info);
    out.maxH = info.max_h_samp_factor;
    out.maxV = info.max_v_samp_factor;
    out.components.resize(static_cast<std::size_t>(info.num_components));
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        auto& mine = out.components[static_cast<std::size_t>(c)];
        mine.columns = static_cast<int>(comp.width_in_blocks);
        mine.rows = static_cast<int>(comp.height_in_blocks);
        mine.h = comp.h_samp_factor;
        mine.v = comp.v_samp_factor;
        mine.values.resize(static_cast<std::size_t>(mine.columns) * static_cast<std::size_t>(mine.rows) * 64);
        for (int row = 0; row < mine.rows; ++row) {
            // FALSE, as the blocks are just copied out and not changed.
            JBLOCKARRAY rows = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                               static_cast<JDIMENSION>(row), 1, FALSE);
            for (int column = 0; column < mine.columns; ++column)
                std::copy(rows[0][column], rows[0][column] + 64,
                          mine.values.begin() + (static_cast<std::ptrdiff_t>(row) * mine.columns + column) * 64);
        }
    }
    return true;
}

} // namespace

DctCoefficients ReadDctCoefficients(std::span<const unsigned char> jpeg)
{
    DctCoefficients out;
    std::string why;
    if (StampJpeg(why) == nullptr)
        return out;
    JumpError error{};
    jpeg_decompress_struct info{};
    const bool read = ReadAll(jpeg, out, error, info);
    // Needed on failure as well as on success. info starts zeroed, so destroying it does no harm
    // even if creating it failed. The warning count lives in error and can still be read
    // afterwards.
    Jpeg().jpeg_destroy_decompress(&info);
    // Coefficients read with a warning may be partly made up by libjpeg, so they are dropped and
    // the result has no components.
    if (!read || error.base.num_warnings > 0)
        return {};
    return out;
}

namespace {

bool ReadPixels(std::span<const unsigned char> jpeg, int channels, std::vector<unsigned char>& out, JumpError& error,
                jpeg_decompress_struct& info)
{
    info.err = &error.base;
    InitError(error);
    if (setjmp(error.back))
        return false;
    Jpeg().jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    Jpeg().jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    Jpeg().jpeg_read_header(&info, TRUE);
    const J_COLOR_SPACE space = info.jpeg_color_space;
    // Leaves without a libjpeg message; the caller destroys the decompressor and returns an empty
    // result.
    if (ChannelsOf(space) != channels)
        return false;
    // Has to be set between reading the header and starting to decompress. libjpeg then converts
    // YCbCr to RGB and YCCK to CMYK itself.
    info.out_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_CMYK;
    Jpeg().jpeg_start_decompress(&info);
    // output_width and output_height are settled by jpeg_start_decompress, so the buffer cannot be
    // sized earlier.
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * static_cast<std::size_t>(channels);
    out.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        // libjpeg writes each line directly into its place in out and advances output_scanline,
        // which ends the loop.
        JSAMPROW rows[1] = {out.data() + static_cast<std::size_t>(info.output_scanline) * stride};
        Jpeg().jpeg_read_scanlines(&info, rows, 1);
    }
    Jpeg().jpeg_finish_decompress(&info);
    return true;
}

} // namespace

std::vector<unsigned char> DecodeDctPixels(std::span<const unsigned char> jpeg, int channels)
{
    std::vector<unsigned char> out;
    std::string why;
    if (StampJpeg(why) == nullptr)
        return out;
    JumpError error{};
    jpeg_decompress_struct info{};
    const bool read = ReadPixels(jpeg, channels, out, error, info);
    Jpeg().jpeg_destroy_decompress(&info);
    // out may already hold some of the lines when an error strikes; clearing it keeps a partial
    // picture from passing as a whole one.
    if (!read || error.base.num_warnings > 0)
        out.clear();
    return out;
}
