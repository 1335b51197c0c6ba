#pragma once

#include <fstream>
#include <mutex>
#include <string>

namespace vexcore {

// The core's own log, "logs/vexcore.log" in the data directory. Lines never
// carry the configuration (it holds credentials).
class CoreLog {
public:
    // Creates the folder and opens the file for appending; false when it cannot.
    bool open(const std::string &dataDir);
    void write(const std::string &message);

private:
    std::mutex m_mutex;
    std::ofstream m_file;
};

} // namespace vexcore
