/*
 * Turns a screen's character codes into UTF-8 lines row by row, ignoring attributes and cursor.
 */
#include "host/output/text_capture.h"

#include "host/output/cp437.h"
#include "host/output/output_file.h"

namespace host {

std::string TextCapture(const TextScreen& screen, bool ascii) {
    std::string out;
    // Three bytes is the longest UTF-8 form of a CP437 character; 25 rows of 80 reserve 6075
    // bytes.
    out.reserve(std::size_t(screen.rows) * std::size_t(screen.columns + 1) * 3);
    std::string row;
    for (int r = 0; r < screen.rows; ++r) {
        row.clear();
        for (int c = 0; c < screen.columns; ++c) row.push_back(char(screen.At(r, c).character));
        out += Cp437ToUtf8(row, ascii);
        out.push_back('\n');
    }
    return out;
}

bool WriteTextCapture(const std::filesystem::path& file, const TextScreen& screen, std::string& why) {
    return WriteWholeFile(file, TextCapture(screen), why);
}

}  // namespace host
