#include "host/output/media/media_parts.h"

// The module's one entry (host/run/modules.cpp finds it by this name).
extern "C" const host::MediaLibrary* korvan2_media_library() {
    static const host::MediaLibrary library{
        host::media::StartSoxrConversion,
        host::media::StartSndfileEncoding,
        host::media::EncodePng,
        host::media::DecodePng,
    };
    return &library;
}
