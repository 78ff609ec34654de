#pragma once

#include <thread>

// The first label a window shows makes Qt read the machine's font configuration: fontconfig
// parses its XML files and lists every installed font, some tens of milliseconds on the GUI
// thread before the first window can show. Started at the top of main(), that reading overlaps
// the application object's own start (the connection to the display, the platform plugin);
// what Qt asks fontconfig later is then served from the configuration already loaded.
//
// Fontconfig is not linked for this: it is looked up in the process, where Qt's GUI library
// has loaded it. A process without it (another font back end) does nothing here.
class FontconfigWarmUp
{
public:
    FontconfigWarmUp();
    // Waits for the reading, as finish() does.
    ~FontconfigWarmUp();
    FontconfigWarmUp(const FontconfigWarmUp&) = delete;
    FontconfigWarmUp& operator=(const FontconfigWarmUp&) = delete;

    // Waits until the reading is done. Call it before the first font is used: two threads
    // reading one configuration at once would only do the work twice.
    void finish();

private:
    std::thread m_reading;
};
