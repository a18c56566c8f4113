// The entry the program finds in the recorder module (host/run/modules.cpp).
#include "host/output/record/recorder.h"

extern "C" host::Recording* korvan2_open_video_recording(const host::RecordSettings& settings,
                                                         const pc::Machine& machine, std::string& why) {
    return host::OpenVideoRecording(settings, machine, why).release();
}
