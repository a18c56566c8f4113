/*
 * Turns the tracker text into a song in one pass over its lines, stopping at the first error. A
 * line that begins with a digit fills cells of the pattern opened last; any other line is a
 * keyword with its arguments. Pattern rows go through the cell parser, which looks up note names
 * in the period table. Names in the order list are only gathered during the pass and become
 * pattern indices afterwards, so an order line may stand above the patterns it names.
 */
#include "tools/demo_song/song_text.h"

#include <charconv>
#include <sstream>

namespace song {
namespace {

// Periods of octaves 1 to 3 at finetune 0, C first.
constexpr int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
                              302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

// Text of blanks alone must return early, because substr would throw on a start of npos.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Succeeds only if the whole text is a number: "12x" and an empty text both fail.
bool ParseInt(const std::string& text, int base, int& value) {
    auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return fault == std::errc() && end == text.data() + text.size();
}

// "C-2 01 A04", with "---", ".." and "..." for the absent parts.
bool ParseCell(const std::string& text, Cell& cell, std::string& error) {
    std::istringstream words(text);
    std::string note, sample, effect, extra;
    words >> note >> sample >> effect >> extra;
    // An empty third word means too few parts, a filled fourth too many.
    if (effect.empty() || !extra.empty()) {
        error = "a cell is note, sample and effect: '" + text + "'";
        return false;
    }
    // Every field is reset, so a written cell replaces a copied one whole: "--- .. A04" also drops
    // the original's note and sample.
    cell = Cell{};
    if (note != "---" && (cell.period = NotePeriod(note)) == 0) {
        error = "unknown note '" + note + "'";
        return false;
    }
    if (sample != ".." && (!ParseInt(sample, 10, cell.sample) || cell.sample < 1 || cell.sample > kSamples)) {
        error = "sample number is 01-31 or '..': '" + sample + "'";
        return false;
    }
    if (effect != "...") {
        int word = 0;
        if (effect.size() != 3 || !ParseInt(effect, 16, word)) {
            error = "effect is three hexadecimal digits or '...': '" + effect + "'";
            return false;
        }
        // "A04" is read as A04h, giving effect 10 and parameter 4.
        cell.effect = word >> 8;
        cell.parameter = word & 0xFF;
    }
    return true;
}

}  // namespace

// The octave digit picks a group of twelve periods and the name an entry within it: "F#1" is entry
// 6, 604, and "C-2" entry 12, 428.
int NotePeriod(const std::string& name) {
    if (name.size() != 3 || name[2] < '1' || name[2] > '3') return 0;
    for (int note = 0; note < 12; ++note)
        if (name.compare(0, 2, kNoteNames[note]) == 0) return kPeriods[(name[2] - '1') * 12 + note];
    return 0;
}

// The song is cleared first and filled as lines are read, so after a failure it holds whatever was
// parsed until then.
bool ParseSongText(const std::string& text, SongText& song, std::string& error) {
    song = SongText{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    Pattern* open = nullptr;
    bool copied = false;
    std::vector<std::string> orderNames;
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    auto find = [&](const std::string& name) -> int {
        for (std::size_t i = 0; i < song.patterns.size(); ++i)
            if (song.patterns[i].name == name) return int(i);
        return -1;
    };
    while (std::getline(in, line)) {
        ++number;
        // getline leaves the carriage return of a CRLF line ending, and Trim strips only spaces
        // and tabs.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';') continue;
        if (trimmed[0] >= '0' && trimmed[0] <= '9') {
            if (!open) return fail("row outside a pattern");
            std::vector<std::string> fields;
            std::stringstream split(trimmed);
            std::string field;
            while (std::getline(split, field, '|')) fields.push_back(field);
            int row = 0;
            if (!ParseInt(Trim(fields[0]), 10, row) || row < 0 || row >= kRows) return fail("row number 00-63");
            // The row number is a field too, so four cells make five. Channels past the last cell
            // given are left untouched.
            if (fields.size() > 1 + kChannels) return fail("more than four cells");
            for (std::size_t c = 1; c < fields.size(); ++c) {
                const std::string cellText = Trim(fields[c]);
                Cell& cell = open->rows[std::size_t(row)][c - 1];
                if (cellText.empty()) {
                    // Matters when a new pattern gives the same row twice: the later line's empty
                    // cell clears the earlier one.
                    if (!copied) cell = Cell{};
                    continue;
                }
                std::string what;
                if (!ParseCell(cellText, cell, what)) return fail(what);
            }
            continue;
        }
        std::istringstream words(trimmed);
        std::string key;
        words >> key;
        if (key == "title") {
            song.title = Trim(trimmed.substr(5));
        } else if (key == "sample") {
            // The volume must be written out, as a missing one fails to parse. A later line for
            // the same slot replaces the earlier.
            int slot = 0, volume = 0;
            std::string slotText, instrument, volumeText;
            words >> slotText >> instrument >> volumeText;
            if (!ParseInt(slotText, 10, slot) || slot < 1 || slot > kSamples) return fail("sample slot 01-31");
            if (!ParseInt(volumeText, 10, volume) || volume < 0 || volume > 64) return fail("volume 0-64");
            song.samples[std::size_t(slot - 1)] = {instrument, volume};
        } else if (key == "order") {
            std::string name;
            while (words >> name) orderNames.push_back(name);
        } else if (key == "pattern") {
            std::string name, like, base;
            words >> name >> like >> base;
            if (name.empty()) return fail("pattern needs a name");
            if (find(name) >= 0) return fail("second pattern named " + name);
            Pattern pattern{name, {}};
            copied = false;
            if (like == "like") {
                // Only patterns further up can be copied, and the rows are copied by value, so
                // changes to the copy leave the original alone.
                const int original = find(base);
                if (original < 0) return fail("no pattern " + base + " to copy");
                pattern.rows = song.patterns[std::size_t(original)].rows;
                copied = true;
            } else if (!like.empty()) {
                return fail("write 'pattern NAME' or 'pattern NAME like OTHER'");
            }
            song.patterns.push_back(pattern);
            // Taken anew after each push_back, which may move the patterns and leave an older
            // pointer dangling.
            open = &song.patterns.back();
        } else {
            return fail("unknown word '" + key + "'");
        }
    }
    // Several order lines join into one list. Line numbers are no longer known here, so these
    // errors carry none.
    for (const std::string& name : orderNames) {
        const int index = find(name);
        if (index < 0) {
            error = "order names unknown pattern " + name;
            return false;
        }
        song.orders.push_back(index);
    }
    if (song.orders.empty() || song.orders.size() > 128) {
        error = "the order list needs 1 to 128 entries";
        return false;
    }
    return true;
}

}  // namespace song
