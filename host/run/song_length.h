// How long a song plays: one pass of it on a machine of its own, unseen and
// unheard, as fast as the machine goes (a few hundredths of a second for
// minutes of song), so the window and the terminal can show "0:12 / 3:11"
// exactly as the pass will play.
#pragma once

#include <string>

#include "host/run/options.h"
#include "host/run/program.h"

namespace host {

// The seconds from the song's first row to the end of its first pass, for
// the run `options` describes; 0 when the song does not start or does not
// end a pass within `limitSeconds` of virtual time.
double MeasureSongLength(const ProgramInfo& program, const HostOptions& options, const std::string& dosName,
                         double limitSeconds = 4 * 3600.0);

}  // namespace host
