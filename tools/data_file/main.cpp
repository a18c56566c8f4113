// Build-time generator of the player's data file and the standalone song.
//
//   make_korvan2_data --version V --scroll-font FILE --small-font FILE
//                     --song FILE --dat OUT --mod OUT [--sheet OUT.png]
//
// Reads the glyph art and the song text, synthesises the instruments, draws
// the guest book picture, assembles KORVAN2.DAT and checks every rule the
// player relies on; any broken rule fails the build. Prints one line of song
// statistics; with --sheet also writes a contact sheet PNG to look at.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "demo/scroll_text.h"
#include "player/built_in_art.h"
#include "tools/data_file/comment_picture.h"
#include "tools/data_file/contact_sheet.h"
#include "tools/data_file/data_file.h"
#include "tools/demo_fonts/font_art.h"
#include "tools/demo_fonts/font_block.h"
#include "tools/demo_song/module_file.h"
#include "tools/demo_song/song_text.h"

namespace {

// Returns the exit code, so that main can report and leave in one statement.
int Fail(const std::string& what) {
    std::cerr << "make_korvan2_data: " << what << '\n';
    return 1;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing brings out errors still held in the buffer, such as a full disk. A file that could
    // not be opened fails here too, as its stream is already in a failed state.
    return bool(file.flush());
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
    // Binary mode, so the parsers get the line ends just as the file has them.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream content;
    // Copies the whole file at once. An empty file puts `content` in a failed state, but its text
    // is then simply empty and the call still succeeds.
    content << file.rdbuf();
    text = content.str();
    return true;
}

bool BuildFont(const std::string& path, bool scroll, std::vector<std::uint8_t>& block, std::string& error) {
    content::FontArt art;
    std::string text;
    if (!ReadText(path, text, error)) return false;
    if (!content::ParseFontArt(text, art, error)) {
        error = path + ": " + error;
        return false;
    }
    // `scroll` chooses the shading and the block size together; AssembleDataFile later insists on
    // exactly these sizes.
    const content::FontImage font = scroll ? content::ShadeScrollFont(art) : content::ShadeSmallFont(art);
    return content::BuildFontBlock(font, scroll ? content::kScrollFontSize : content::kSmallFontSize, block, error);
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    // Arguments are taken in pairs of name and value, and a repeated name keeps its last value.
    // The bound i + 1 stops before a name that has no value.
    for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    for (const char* required : {"--version", "--scroll-font", "--small-font", "--song", "--dat", "--mod"}) {
        // The program's name plus whole pairs makes argc odd, for example 13 with the six required
        // options, so an even count means that a value is missing.
        if (!options.count(required) || argc % 2 == 0) {
            std::cerr << "usage: make_korvan2_data --version V --scroll-font FILE --small-font FILE --song FILE\n"
                         "                         --dat OUT --mod OUT [--sheet OUT.png]\n";
            return 2;
        }
    }
    const std::string_view message = demo::ScrollText();
    // The scroll font is checked against the message without its last character, while the contact
    // sheet below gets the whole message.
    const std::string_view characters = message.substr(0, message.size() - 1);
    std::string error;
    content::DataPieces pieces;
    pieces.version = options["--version"];
    if (!BuildFont(options["--scroll-font"], true, pieces.scrollFont, error)) return Fail(error);
    if (!BuildFont(options["--small-font"], false, pieces.smallFont, error)) return Fail(error);

    song::SongText text;
    song::Module module;
    std::string songSource;
    if (!ReadText(options["--song"], songSource, error)) return Fail(error);
    if (!song::ParseSongText(songSource, text, error)) return Fail(options["--song"] + ": " + error);
    if (!song::CompileModule(text, module, error)) return Fail(options["--song"] + ": " + error);
    // The same compiled bytes go into the data file and into the standalone module, so the two
    // songs cannot differ.
    pieces.song = module.bytes;
    pieces.picture = content::DrawCommentPicture();

    std::vector<std::uint8_t> file;
    if (!content::AssembleDataFile(pieces, file, error)) return Fail(error);
    // The check runs on the assembled bytes before anything is written, so a broken rule leaves
    // earlier output files as they were.
    if (std::string fault = content::CheckDataFile(file, characters); !fault.empty())
        return Fail("the data file breaks a rule: " + fault);
    std::cout << song::StatisticsLine(song::MeasureModule(module.bytes)) << '\n';

    if (!WriteFile(options["--dat"], file)) return Fail("cannot write " + options["--dat"]);
    if (!WriteFile(options["--mod"], module.bytes)) return Fail("cannot write " + options["--mod"]);
    // The sheet comes last: if it cannot be written, the program still returns 1, but the data
    // file and the song are already in place.
    if (options.count("--sheet")) {
        // The values follow the order of SheetInput's fields. The two empty ones are the player
        // screen and the palette, which are filled in by the next two statements.
        content::SheetInput sheet{pieces.scrollFont, pieces.smallFont, pieces.picture, {}, {}, message};
        std::copy(player::art::kPicture.begin(), player::art::kPicture.end(), sheet.playerScreen.begin());
        sheet.palette.assign(player::art::kPalette.begin(), player::art::kPalette.end());
        if (!content::WriteContactSheet(sheet, options["--sheet"], error)) return Fail(error);
    }
    return 0;
}
