#include "platform/FontconfigWarmUp.h"

#include <dlfcn.h>

FontconfigWarmUp::FontconfigWarmUp()
{
    using Init = int (*)();
    // FcInit loads the default configuration and the font cache once per process; Qt's
    // font database takes the same configuration from there.
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init)
        m_reading = std::thread([init] { init(); });
}

FontconfigWarmUp::~FontconfigWarmUp()
{
    finish();
}

void FontconfigWarmUp::finish()
{
    if (m_reading.joinable())
        m_reading.join();
}
