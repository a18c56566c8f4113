/*
 * Reads the header and patterns of a four-channel module into a ModuleInfo and prints that as text
 * or JSON. ReadModuleInfo rules out whatever is no module, settles whether the file has 15 or 31
 * sample slots, and only then lets the sample and effect readers index the bytes, which they do
 * without bounds checks of their own. A failure is carried in the error field instead of being
 * thrown, so one bad file in a list still gets its entry. The playing time is not worked out here;
 * both printers cope with its absence.
 */
#include "host/run/module_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/module_format.h"
#include "host/output/cp437.h"
#include "host/run/song_info.h"

namespace host {
namespace {

namespace format = engine::module_format;

// The name is the first part of each sample header, and the title is the first field of the file.
constexpr std::size_t kNameBytes = 22;
constexpr std::size_t kTitleBytes = 20;
constexpr int kOrderEntries = 128;
constexpr int kRows = 64;
constexpr int kChannels = 4;

// Byte offsets from the start of the file. They depend only on the number of sample slots, so that
// has to be settled before any of them is used.
struct Layout {
    std::size_t header;      // bytes before the first pattern
    std::size_t lengthByte;  // the song length
    std::size_t orders;      // the order list
};
// Title, 30 bytes a sample, the length byte, one more byte, then 128 orders: 20 + 31 * 30 = 950
// and 952 + 128 = 1080, plus a 4-byte signature gives 1084. With 15 samples it is 20 + 15 * 30 =
// 470 and 472 + 128 = 600, with no signature.
Layout LayoutOf(int slots) { return slots == 31 ? Layout{1084, 950, 952} : Layout{600, 470, 472}; }

// Indexed by the command digit. Entry E is blank because ReadEffects takes the name of an E
// command from the second table, by the high digit of its parameter.
constexpr std::array<const char*, 16> kCommandNames = {"arpeggio",
                                                       "portamento up",
                                                       "portamento down",
                                                       "tone portamento",
                                                       "vibrato",
                                                       "tone portamento and volume slide",
                                                       "vibrato and volume slide",
                                                       "tremolo",
                                                       "(unused 8)",
                                                       "sample offset",
                                                       "volume slide",
                                                       "position jump",
                                                       "set volume",
                                                       "pattern break",
                                                       "",
                                                       "set speed"};
constexpr std::array<const char*, 16> kExtendedNames = {
    "filter",       "fine portamento up", "fine portamento down", "glissando",  "vibrato waveform", "set finetune",
    "pattern loop", "tremolo waveform",   "(unused E8)",          "retrigger",  "fine volume up",   "fine volume down",
    "note cut",     "note delay",         "pattern delay",        "invert loop"};

char Hex(int nibble) { return "0123456789ABCDEF"[nibble & 0x0F]; }

// Module files store words high byte first: 12 34 reads as 1234h. Both bytes must lie inside the
// buffer, which the header length check in ReadModuleInfo ensures for the sample headers.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 8 | bytes[at + 1];
}

// A fixed-size text field: up to its first NUL, control bytes as blanks,
// blanks trimmed, code page 437 as UTF-8.
std::string Field(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = at; i < at + size && i < bytes.size() && bytes[i] != 0; ++i) {
        text.push_back(char(bytes[i] < 0x20 ? ' ' : bytes[i]));
    }
    // A name of blanks alone comes back empty; without this return, substr would be called with
    // npos and throw.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return Cp437ToUtf8(text);
}

void ReadSamples(const std::vector<std::uint8_t>& bytes, ModuleInfo& info) {
    for (int slot = 0; slot < info.sampleSlots; ++slot) {
        // The headers follow each other without gaps, so slot n starts n header sizes after the
        // first one.
        const std::size_t at = format::kSampleHeadersOffset + std::size_t(slot) * format::kSampleHeaderSize;
        SampleInfo sample;
        sample.number = slot + 1;
        sample.name = Field(bytes, at, kNameBytes);
        // Lengths and loop points are stored in 16-bit words and reported in bytes, so a stored
        // 1000h is 8192 bytes and the largest length is 131070.
        sample.bytes = Word(bytes, at + format::kSampleLength) * 2;
        // The low four bits are a signed number: 0 to 7 stand as they are, 8 becomes -8 and 15
        // becomes -1.
        const int finetune = bytes[at + format::kSampleFinetune] & 0x0F;
        sample.finetune = finetune > 7 ? finetune - 16 : finetune;
        sample.volume = bytes[at + format::kSampleVolume];
        const std::uint32_t loopBytes = Word(bytes, at + format::kSampleLoopLength) * 2;
        // A loop of one word is the trackers' "no loop".
        if (loopBytes > 2) {
            sample.loopStart = Word(bytes, at + format::kSampleLoopStart) * 2;
            sample.loopBytes = loopBytes;
        }
        // Empty slots are left out, but the number was taken from the slot, so the samples that
        // remain keep the numbers a tracker shows.
        if (sample.bytes > 0) info.samples.push_back(sample);
    }
}

// Every effect in the patterns the song's positions play, each pattern once.
void ReadEffects(const std::vector<std::uint8_t>& bytes, const Layout& layout, ModuleInfo& info) {
    // Keyed by the code, so the map's order is the order of the report: digits, then A to D, then
    // E0 to EF, then F.
    std::map<std::string, EffectUse> used;
    std::array<bool, 256> seen{};
    for (int position = 0; position < info.positions; ++position) {
        const int pattern = bytes[layout.orders + std::size_t(position)];
        // A pattern may be played at many positions but is counted once. One whose bytes the file
        // does not hold in full is passed over, as reading it would run past the buffer.
        if (seen[std::size_t(pattern)] || pattern >= info.patterns) continue;
        seen[std::size_t(pattern)] = true;
        const std::size_t start = layout.header + std::size_t(pattern) * format::kPatternBytes;
        for (int cell = 0; cell < kRows * kChannels; ++cell) {
            const std::size_t at = start + std::size_t(cell) * format::kCellBytes;
            // The command is the low half of the third byte; the high half belongs to the cell's
            // sample number. The fourth byte is the parameter.
            const int command = bytes[at + 2] & 0x0F;
            const int parameter = bytes[at + 3];
            if (command == 0 && parameter == 0) continue;  // no effect at all
            EffectUse effect;
            if (command == 0xE) {
                // For command E the parameter's high digit chooses the effect and the low digit is
                // its value: parameter 93h counts as E9, the retrigger.
                effect.code = std::string("E") + Hex(parameter >> 4);
                effect.name = kExtendedNames[std::size_t(parameter >> 4)];
            } else {
                effect.code = std::string(1, Hex(command));
                effect.name = kCommandNames[std::size_t(command)];
            }
            // emplace leaves an entry that is already there alone, and a new one starts with no
            // cells, so the increment is right in both cases.
            auto [entry, added] = used.emplace(effect.code, effect);
            ++entry->second.cells;
        }
    }
    for (auto& [code, effect] : used) info.effects.push_back(effect);
}

std::string Padded(std::string text, std::size_t width) {
    // UTF-8 continuation bytes take no column.
    std::size_t columns = 0;
    // Counts the bytes that begin a character. A name of 5 letters with one two-byte character
    // among them has 6 bytes but 5 columns, and padded to 22 gets 17 blanks.
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (columns < width) text.append(width - columns, ' ');
    return text;
}

// The format must take exactly one double, which is why callers print whole numbers with %2.0f and
// the like. Text beyond 47 characters is cut off.
std::string Number(double value, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ModuleInfo ReadModuleInfo(const std::string& file, const std::filesystem::path& path) {
    ModuleInfo info;
    info.file = file;
    std::error_code error;
    // Asked first, because Linux lets a folder be opened for reading and the failure would show
    // only later, as an empty read.
    if (std::filesystem::is_directory(path, error)) {
        info.error = "is a folder";
        return info;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        info.error = std::filesystem::exists(path, error) ? "cannot be read" : "no such file";
        return info;
    }
    // Never more than the longest module and a little: the rest is not read.
    std::vector<std::uint8_t> bytes(kLongestModule + format::kPatternBytes);
    // The buffer has a fixed size and a file is usually shorter, so it is cut to what was read.
    // The checks below take its size for the size of the file.
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    // Other formats have to be turned away before the slot count is chosen: below, a file without
    // a known signature is taken for a 15-sample module, not for an error.
    if (const auto foreign = ForeignFormat(bytes)) {
        info.error = "is " + *foreign + ", not a four-channel module";
        return info;
    }
    // What the player warns of when it plays such a file all the same.
    const SongInfo song = InspectFile(ModuleName{file, false}, path);
    // The warning is worded for the player, which goes on to play the file. Its tail and its
    // leading file name are cut off, since here the reason stands after a heading that already
    // names the file.
    if (auto warning = NotAModuleWarning(song)) {
        const std::string tail = "; played all the same";
        if (warning->size() > tail.size() && warning->compare(warning->size() - tail.size(), tail.size(), tail) == 0) {
            warning->resize(warning->size() - tail.size());
        }
        if (warning->compare(0, file.size() + 2, file + ": ") == 0) warning->erase(0, file.size() + 2);
        info.error = *warning;
        return info;
    }
    // Only the first two signature bytes are compared, enough for M.K. and FLT4 alike. The older
    // 15-sample layout has no signature, so it is what remains.
    if (bytes.size() >= format::kSignatureOffset + 2 &&
        ((bytes[format::kSignatureOffset] == 'M' && bytes[format::kSignatureOffset + 1] == '.') ||
         (bytes[format::kSignatureOffset] == 'F' && bytes[format::kSignatureOffset + 1] == 'L'))) {
        info.sampleSlots = 31;
    } else {
        info.sampleSlots = 15;
    }
    const Layout layout = LayoutOf(info.sampleSlots);
    // Beyond this point the whole header is in the buffer, so the offsets of the layout and of
    // every sample header can be read directly.
    if (bytes.size() < layout.header) {
        info.error = "is shorter than a module header (" + std::to_string(bytes.size()) + " bytes)";
        return info;
    }
    // The order list has 128 entries, so a larger length would send ReadEffects past its end, and
    // 0 leaves nothing to play.
    info.positions = bytes[layout.lengthByte];
    if (info.positions == 0 || info.positions > kOrderEntries) {
        info.error = "has a song length of " + std::to_string(info.positions) + " positions";
        return info;
    }
    // The file does not store its pattern count; it is one more than the highest number in all 128
    // orders, including those beyond the song's length.
    int highest = 0;
    for (int i = 0; i < kOrderEntries; ++i) highest = std::max<int>(highest, bytes[layout.orders + std::size_t(i)]);
    // An upper limit only, as sample data after the patterns is counted too. With a highest order
    // of 9 and room for 300 patterns the result is 10; in a file cut off after 6 patterns it is 6.
    const std::size_t stored = (bytes.size() - layout.header) / format::kPatternBytes;
    info.patterns = int(std::min<std::size_t>(std::size_t(highest) + 1, stored));
    info.title = Field(bytes, 0, kTitleBytes);
    ReadSamples(bytes, info);
    ReadEffects(bytes, layout, info);
    return info;
}

std::string InfoText(const ModuleInfo& info) {
    std::string text = info.file + "\n";
    // With an error set the other fields hold only defaults or partial values, so nothing more is
    // printed.
    if (!info.error.empty()) return text + "  not a module: " + info.error + "\n";
    text += "  title      " + (info.title.empty() ? std::string("(none)") : "\"" + info.title + "\"") + "\n";
    text += "  length     " + (info.seconds ? PlayingTime(*info.seconds) : std::string("unknown")) + "\n";
    text += "  positions  " + std::to_string(info.positions) + " (" + std::to_string(info.patterns) +
            (info.patterns == 1 ? " pattern" : " patterns") + ")\n";
    text += "  samples    " + std::to_string(info.samples.size()) + " of " + std::to_string(info.sampleSlots) + "\n";
    for (const SampleInfo& sample : info.samples) {
        // The widths keep the columns straight: six digits hold the largest sample, 131070 bytes,
        // and the name is padded by columns, not bytes.
        std::string line = "    " + Number(sample.number, "%2.0f") + "  " + Padded(sample.name, 22) + " " +
                           Number(sample.bytes, "%6.0f") + " bytes  volume " + Number(sample.volume, "%2.0f");
        if (sample.finetune != 0) line += "  finetune " + std::to_string(sample.finetune);
        if (sample.loopBytes > 0) {
            line += "  loop " + std::to_string(sample.loopStart) + "+" + std::to_string(sample.loopBytes);
        }
        text += line + "\n";
    }
    text += "  effects   ";
    if (info.effects.empty()) text += " none";
    for (std::size_t i = 0; i < info.effects.size(); ++i) {
        text += (i == 0 ? " " : ", ") + info.effects[i].code + " " + info.effects[i].name;
    }
    return text + "\n";
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += char(c);
        } else {
            // A whole, well-formed UTF-8 sequence goes through; anything else
            // is replaced.
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            // 80 to BF cannot begin a character, and C0 and C1 could begin only overlong ones, so
            // all of these have length 0. The size test comes before the loop, which would
            // otherwise read past the end of a cut-off sequence.
            bool whole = length > 0 && c < 0xF5 && i + length <= text.size();
            for (std::size_t k = 1; whole && k < length; ++k) {
                whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            }
            if (whole) {
                out.append(text.substr(i, length));
                // The loop's own increment accounts for the last byte of the sequence.
                i += length - 1;
            } else {
                // U+FFFD in UTF-8. Only the one bad byte is consumed, so the bytes after it are
                // judged afresh.
                out += "\xEF\xBF\xBD";
            }
        }
    }
    return out + "\"";
}

std::string InfoJson(const std::vector<ModuleInfo>& infos) {
    std::string json = "[";
    for (std::size_t m = 0; m < infos.size(); ++m) {
        const ModuleInfo& info = infos[m];
        json += m == 0 ? "\n  {" : ",\n  {";
        json += "\"file\": " + JsonString(info.file);
        // An entry has either an error or the details, so a script can tell the two apart by the
        // presence of the error key.
        if (!info.error.empty()) {
            json += ", \"error\": " + JsonString(info.error) + "}";
            continue;
        }
        json += ", \"title\": " + JsonString(info.title);
        json += ", \"seconds\": " + (info.seconds ? Number(*info.seconds, "%.3f") : std::string("null"));
        json += ", \"positions\": " + std::to_string(info.positions);
        json += ", \"patterns\": " + std::to_string(info.patterns);
        json += ", \"sample_slots\": " + std::to_string(info.sampleSlots);
        json += ",\n   \"samples\": [";
        for (std::size_t i = 0; i < info.samples.size(); ++i) {
            const SampleInfo& s = info.samples[i];
            json += std::string(i == 0 ? "" : ", ") + "{\"number\": " + std::to_string(s.number) +
                    ", \"name\": " + JsonString(s.name) + ", \"bytes\": " + std::to_string(s.bytes) +
                    ", \"volume\": " + std::to_string(s.volume) + ", \"finetune\": " + std::to_string(s.finetune) +
                    ", \"loop_start\": " + std::to_string(s.loopStart) +
                    ", \"loop_bytes\": " + std::to_string(s.loopBytes) + "}";
        }
        json += "],\n   \"effects\": [";
        for (std::size_t i = 0; i < info.effects.size(); ++i) {
            const EffectUse& e = info.effects[i];
            json += std::string(i == 0 ? "" : ", ") + "{\"code\": " + JsonString(e.code) +
                    ", \"name\": " + JsonString(e.name) + ", \"cells\": " + std::to_string(e.cells) + "}";
        }
        json += "]}";
    }
    // An empty list closes on the same line, giving [] and a line break.
    return json + (infos.empty() ? "]\n" : "\n]\n");
}

}  // namespace host
