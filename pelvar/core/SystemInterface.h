// Time, translation and logging as the host provides them.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

namespace Pelvar::Core
{

class PELVAR_CORE_API SystemInterface
{
public:
    enum LogType : int
    {
        LOG_ERROR = 1,
        LOG_WARNING = 3,
        LOG_INFO = 4,
        LOG_DEBUG = 5,
    };

    virtual ~SystemInterface();

    virtual float GetElapsedTime() = 0;  // seconds since some fixed start

    // Fills translated with the text to show for input; returns the number of substitutions.
    // The base copies the input unchanged.
    virtual int TranslateString(String& translated, const String& input);

    // The base writes the line to the engine log on the channel "pelvar". Returns true.
    virtual bool LogMessage(LogType type, const String& message);
};

}
