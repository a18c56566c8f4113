// A text screen as UTF-8 text: one line per visible row, every cell shown
// through the CP437 table (no control bytes), trailing blanks kept.
#pragma once

#include <filesystem>
#include <string>

#include "host/output/vga_render.h"

namespace host {

std::string TextCapture(const TextScreen& screen, bool ascii = false);
bool WriteTextCapture(const std::filesystem::path& file, const TextScreen& screen, std::string& why);

}  // namespace host
