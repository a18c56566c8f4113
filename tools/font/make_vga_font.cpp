// Builds the 8x16 VGA text font header from Debian console fonts (PSF 1 or 2,
// gzip-compressed), picking for each code page 437 byte the glyph that the
// fonts' Unicode tables give its character. Fonts are searched in the order
// given; a code that none of them covers fails the build.
//
//   make_vga_font OUTPUT.h FONT.psf.gz [FONT.psf.gz ...]
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGlyphHeight = 16;

// The character the VGA draws for each byte (01h-1Fh and 7Fh as pictures).
constexpr std::array<char32_t, 256> kCharacters = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Other characters a font may file the same picture under, tried after the
// proper one. 00h is drawn empty, as the space.
const std::map<int, std::vector<char32_t>> kAliases = {
    {0x00, {0x0020}},
    {0x10, {0x25B6, 0x25B8}},
    {0x11, {0x25C0, 0x25C2}},
    {0x7F, {0x0394}},
};

// Bytes the VGA draws as an empty cell; they may share one glyph.
bool IsBlank(int code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

struct Font {
    std::string name;
    int height = 0;
    int bytesPerRow = 1;
    std::vector<std::vector<std::uint8_t>> glyphs;
    std::map<char32_t, int> glyphOf;
};

std::vector<std::uint8_t> ReadGzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> buffer{};
    int got = 0;
    while ((got = gzread(file, buffer.data(), unsigned(buffer.size()))) > 0) {
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    const bool failed = got < 0;
    gzclose(file);
    if (failed) throw std::runtime_error("cannot decompress " + path);
    return bytes;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("truncated font header");
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void ReadGlyphs(Font& font, const std::vector<std::uint8_t>& b, std::size_t at, std::size_t count,
                std::size_t bytesPerGlyph) {
    if (at + count * bytesPerGlyph > b.size()) throw std::runtime_error(font.name + ": truncated glyphs");
    for (std::size_t g = 0; g < count; ++g) {
        const auto first = b.begin() + std::ptrdiff_t(at + g * bytesPerGlyph);
        font.glyphs.emplace_back(first, first + std::ptrdiff_t(bytesPerGlyph));
    }
}

// PSF 1: 16-bit little-endian code points, FFFEh starts a sequence, FFFFh
// ends a glyph's list.
void ReadPsf1Table(Font& font, const std::vector<std::uint8_t>& b, std::size_t at) {
    int glyph = 0;
    bool inSequence = false;
    for (; at + 1 < b.size() && glyph < int(font.glyphs.size()); at += 2) {
        const char32_t value = char32_t(b[at] | b[at + 1] << 8);
        if (value == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (value == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence) {
            font.glyphOf.emplace(value, glyph);
        }
    }
}

// PSF 2: UTF-8 code points, FEh starts a sequence, FFh ends a glyph's list.
void ReadPsf2Table(Font& font, const std::vector<std::uint8_t>& b, std::size_t at) {
    int glyph = 0;
    bool inSequence = false;
    while (at < b.size() && glyph < int(font.glyphs.size())) {
        const std::uint8_t lead = b[at];
        if (lead == 0xFF) {
            ++glyph;
            inSequence = false;
            ++at;
            continue;
        }
        if (lead == 0xFE) {
            inSequence = true;
            ++at;
            continue;
        }
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (at + std::size_t(length) > b.size()) break;
        char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (int i = 1; i < length; ++i) value = (value << 6) | (b[at + std::size_t(i)] & 0x3F);
        if (!inSequence) font.glyphOf.emplace(value, glyph);
        at += std::size_t(length);
    }
}

Font LoadFont(const std::string& path) {
    const std::vector<std::uint8_t> b = ReadGzip(path);
    Font font;
    font.name = path;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        const std::uint8_t mode = b[2];
        font.height = b[3];
        const std::size_t count = (mode & 0x01) ? 512 : 256;
        ReadGlyphs(font, b, 4, count, std::size_t(font.height));
        if (!(mode & 0x02)) throw std::runtime_error(path + ": no Unicode table");
        ReadPsf1Table(font, b, 4 + count * std::size_t(font.height));
    } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u) {
        const std::uint32_t headerSize = Le32(b, 8), flags = Le32(b, 12), count = Le32(b, 16);
        const std::uint32_t bytesPerGlyph = Le32(b, 20), height = Le32(b, 24), width = Le32(b, 28);
        if (width != 8 || count > 65536) throw std::runtime_error(path + ": not an 8-dot font");
        font.height = int(height);
        ReadGlyphs(font, b, headerSize, count, bytesPerGlyph);
        if (!(flags & 0x01)) throw std::runtime_error(path + ": no Unicode table");
        ReadPsf2Table(font, b, headerSize + std::size_t(count) * bytesPerGlyph);
    } else {
        throw std::runtime_error(path + ": not a PSF font");
    }
    if (font.height != kGlyphHeight) throw std::runtime_error(path + ": glyphs are not 16 lines high");
    return font;
}

// How many code page 437 characters a font files under each of its glyphs:
// a reduced font draws several characters with one picture (double lines
// as single ones, a triangle as an arrow), and such a glyph is taken only
// when no font has a picture of the character's own.
std::map<int, int> GlyphSharing(const Font& font) {
    std::map<int, int> sharing;
    for (int code = 0; code < 256; ++code) {
        if (IsBlank(code)) continue;
        const auto found = font.glyphOf.find(kCharacters[std::size_t(code)]);
        if (found != font.glyphOf.end()) ++sharing[found->second];
    }
    return sharing;
}

std::optional<std::vector<std::uint8_t>> Find(const std::vector<Font>& fonts,
                                              const std::vector<std::map<int, int>>& sharing, char32_t character,
                                              bool ownPictureOnly, bool isAlias) {
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        const auto found = fonts[f].glyphOf.find(character);
        if (found == fonts[f].glyphOf.end()) continue;
        const auto shared = sharing[f].find(found->second);
        const int users = shared == sharing[f].end() ? 0 : shared->second;
        // A character's own glyph has one user (itself); an alias's none.
        if (ownPictureOnly && users > (isAlias ? 0 : 1)) continue;
        return fonts[f].glyphs[std::size_t(found->second)];
    }
    return std::nullopt;
}

std::string Header(const std::array<std::vector<std::uint8_t>, 256>& glyphs) {
    std::ostringstream out;
    out << "// Generated by tools/font/make_vga_font from Debian console fonts; do not edit.\n"
        << "#pragma once\n\n#include <cstdint>\n\nnamespace host {\n\n"
        << "// Code page 437, 16 rows of 8 dots per character, bit 7 the leftmost dot.\n"
        << "inline constexpr std::uint8_t kVgaFont[256][16] = {\n";
    for (int code = 0; code < 256; ++code) {
        out << "    {";
        for (int row = 0; row < kGlyphHeight; ++row) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", glyphs[std::size_t(code)][std::size_t(row)]);
            out << hex << (row + 1 < kGlyphHeight ? ", " : "");
        }
        char comment[16];
        std::snprintf(comment, sizeof comment, "  // %02Xh", code);
        out << "}," << comment << "\n";
    }
    out << "};\n\n}  // namespace host\n";
    return out.str();
}

int Run(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_vga_font OUTPUT.h FONT.psf.gz [FONT.psf.gz ...]\n";
        return 2;
    }
    std::vector<Font> fonts;
    for (int i = 2; i < argc; ++i) fonts.push_back(LoadFont(argv[i]));

    std::vector<std::map<int, int>> sharing;
    for (const Font& font : fonts) sharing.push_back(GlyphSharing(font));

    std::array<std::vector<std::uint8_t>, 256> glyphs;
    for (int code = 0; code < 256; ++code) {
        const bool blank = IsBlank(code);
        std::optional<std::vector<std::uint8_t>> found =
            Find(fonts, sharing, kCharacters[std::size_t(code)], !blank, false);
        if (const auto alias = kAliases.find(code); !found && alias != kAliases.end()) {
            for (const char32_t candidate : alias->second) {
                found = Find(fonts, sharing, candidate, !blank, true);
                if (found) break;
            }
        }
        if (found) glyphs[std::size_t(code)] = std::move(*found);
    }
    std::vector<int> missing;
    for (int code = 0; code < 256; ++code) {
        if (glyphs[std::size_t(code)].empty()) missing.push_back(code);
    }
    if (!missing.empty()) {
        std::cerr << "make_vga_font: no glyph of its own for code page 437 byte(s):";
        for (const int code : missing) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %02Xh", code);
            std::cerr << hex;
        }
        std::cerr << "\n";
        return 1;
    }
    // Two codes drawn alike would make the screen lie about what it holds.
    for (int a = 0; a < 256; ++a) {
        for (int b = a + 1; b < 256; ++b) {
            if (IsBlank(a) || IsBlank(b) || glyphs[std::size_t(a)] != glyphs[std::size_t(b)]) continue;
            char text[64];
            std::snprintf(text, sizeof text, "make_vga_font: %02Xh and %02Xh have the same glyph\n", a, b);
            std::cerr << text;
            return 1;
        }
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << Header(glyphs);
    if (!file) {
        std::cerr << "make_vga_font: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "make_vga_font: " << error.what() << "\n";
        return 1;
    }
}
