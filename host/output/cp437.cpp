// The code page 437 table: the standard assignments for 20h-7Eh and 80h-FFh,
// and for 01h-1Fh and 7Fh the pictures the VGA's character generator draws.
#include "host/output/cp437.h"

namespace host {
namespace {

// The position in the table is the byte value, eight to a line, so entries must never be moved or
// left out: DBh is the fourth on the D8h line, U+2588, the full block. An initializer that is too
// short would still compile and fill the end with zeros.
constexpr std::array<char32_t, 256> kUnicode = {
    U'\u2007', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00h
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08h
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10h
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18h
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',      // 20h
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',       // 28h
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',       // 30h
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',       // 38h
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',       // 40h
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',       // 48h
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',       // 50h
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',       // 58h
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',       // 60h
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',       // 68h
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',       // 70h
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',  // 78h
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80h
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88h
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90h
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 98h
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0h
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8h
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0h
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8h
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0h
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8h
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0h
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8h
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0h
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8h
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0h
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',  // F8h
};

// One character per byte; together the strings are the table.
constexpr char kAscii[] =
    " @@v*****oomfdd*><|!PS_|^v><L-^v"    // 00h
    " !\"#$%&'()*+,-./0123456789:;<=>\?"  // 20h
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"   // 40h
    "`abcdefghijklmnopqrstuvwxyz{|}~^"    // 60h
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"    // 80h
    "aiounNao\?--24!<>###|++++++|+++++"   // A0h
    "++++-++++++++-+++++++++++++#####"    // C0h
    "aBGpSsutFOOd8fen=+><()/~o..vn2# "    // E0h
    ;
static_assert(sizeof(kAscii) == 257);

}  // namespace

// Hands out a reference to the constant table, which lives as long as the program, so callers may
// keep it.
const std::array<char32_t, 256>& Cp437Table() { return kUnicode; }

// A byte reaches at most index 255, so the NUL that ends the strings at 256 is never returned, and
// no range check is needed.
char Cp437ToAscii(std::uint8_t code) { return kAscii[code]; }

// The size of the code point picks the length: up to 7 bits take one byte, 11 bits two, 16 bits
// three, and larger values four. The first byte announces the length in its high bits, and each
// byte after it carries six bits under the mark 80h. The text already in the string stays in
// front.
void AppendUtf8(std::string& out, char32_t codePoint) {
    const auto c = std::uint32_t(codePoint);
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // U+00E9 shows the split: E9h shifted right by six is 3, giving C3h, and its low six bits
        // are 29h, giving A9h.
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+2588 becomes E2h 96h 88h: the top four bits are 2, the middle six 16h and the low six
        // 08h.
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        // No entry of the code page table is this large; the branch serves callers that pass other
        // code points.
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string Cp437ToUtf8(std::string_view bytes, bool ascii) {
    std::string out;
    // Three bytes are the most a table entry needs, so the string does not have to grow in the
    // loop. ASCII output uses a third of this.
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        // Plain char may be signed: E9h can arrive as -23, and the cast makes it 233, its place in
        // the tables.
        const auto code = std::uint8_t(byte);
        if (ascii) {
            out.push_back(Cp437ToAscii(code));
        } else {
            AppendUtf8(out, Cp437ToUnicode(code));
        }
    }
    return out;
}

}  // namespace host
