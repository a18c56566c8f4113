/*
 * Turns the text form of a bitmap font into a FontArt, one line at a time. A line is either a
 * glyph row, recognised by its first character, or a word with a value that sets a font measure or
 * starts a glyph. Rows go to the glyph that is open, and the next glyph word or the end of the
 * text closes it and checks its row count. The first fault ends the parse with its line number and
 * leaves the art partly filled.
 */
#include "tools/demo_fonts/font_art.h"

#include <charconv>
#include <sstream>

namespace content {
namespace {

bool ParseNumber(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    int base = 10;
    const char* start = text.data();
    // A bare 0x is too short for this branch, so it is read as decimal and refused for the x left
    // over. The whole text must be used up: 0x1F gives 31, 12a fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start += 2;
    }
    auto [last, fault] = std::from_chars(start, end, value, base);
    return fault == std::errc() && last == end;
}

}  // namespace

bool ParseFontArt(const std::string& text, FontArt& art, std::string& error) {
    art = FontArt{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    GlyphArt* open = nullptr;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    auto closeGlyph = [&]() {
        if (open && int(open->rows.size()) != art.height)
            return fail("glyph " + std::to_string(open->code) + " has " + std::to_string(open->rows.size()) +
                        " rows, the font is " + std::to_string(art.height) + " high");
        open = nullptr;
        return true;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '#' || line[0] == '.') {
            if (!open) return fail("glyph row outside a glyph");
            if (line.find_first_not_of("#.") != std::string::npos) return fail("a row holds only '#' and '.'");
            if (open->rows.empty()) open->width = int(line.size());
            if (int(line.size()) != open->width) return fail("rows of one glyph differ in width");
            if (int(open->rows.size()) == art.height) return fail("more rows than the font's height");
            open->rows.push_back(line);
            continue;
        }
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (value.empty()) return fail("'" + key + "' needs a value");
        if (key == "glyph") {
            // The old glyph is checked before the push_back below, which can move the vector's
            // elements and leave open dangling.
            if (!closeGlyph()) return false;
            if (art.height <= 0) return fail("height must come before the first glyph");
            int code = 0;
            // A single digit is a character too: glyph 5 means code 53, while code 5 is written
            // 0x05.
            if (value.size() == 1) {
                code = static_cast<unsigned char>(value[0]);
            } else if (!ParseNumber(value, code) || code < 1 || code > 255) {
                return fail("glyph names one character or a code 0x01-0xFF");
            }
            // Codes are compared, not spellings, so glyph A and glyph 0x41 clash as 65.
            for (const GlyphArt& glyph : art.glyphs)
                if (glyph.code == code) return fail("second glyph for character " + value);
            art.glyphs.push_back(GlyphArt{std::uint8_t(code), 0, {}});
            open = &art.glyphs.back();
            continue;
        }
        int amount = 0;
        if (!ParseNumber(value, amount) || amount < 0 || amount > 255) return fail("bad number '" + value + "'");
        if (key == "height") {
            art.height = amount;
        } else if (key == "spacing") {
            art.spacing = amount;
        } else if (key == "blank") {
            art.blankWidth = amount;
        } else {
            return fail("unknown word '" + key + "'");
        }
    }
    // A short last glyph is reported one line past the end of the text.
    ++number;
    return closeGlyph();
}

}  // namespace content
