// Drive C: of a run in the page: a drive in memory, filled from the files the
// worker put in the module's own file system before main (web/site/worker.js):
// /drive holds the entries (the modules, the guest book), /shipped the files
// shown read only at the root (KORVAN2.DAT). One drive for every run of the
// playlist, so the guest book one run writes the next one reads.
#pragma once

#include <memory>

#include "host/run/options.h"
#include "pc/drive_memory.h"

namespace web {

std::shared_ptr<pc::MemoryDrive> PageDrive();

// ProgramInfo::prepare for the page's programs: drive C: is PageDrive().
void UsePageDrive(host::HostOptions& options);

}  // namespace web
