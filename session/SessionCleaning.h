#pragma once

#include "core/SessionData.h"

/** Values of a loaded session that no page of this system can show, or that
    no measurement of it can give (a 1e308 delay, an arrival 5 ms before the
    sound was sent, a gain beyond the equaliser's range), are dropped as the
    reader drops values that are not finite numbers:

    - a channel measurement (current or before correction) with such a delay
      or signal-to-noise ratio is no measurement and leaves the list; one
      with such a level keeps its place and its level becomes unknown;
    - a distortion or room-acoustics result with such a value is no result;
    - such a reference level or equaliser gain takes the value a file without
      it reads (0).

    A value equal to that default (a member the file lacks) is never dropped.
    Crossover settings are checked by the crossover page when it takes them. */
namespace SessionCleaning
{
    /** Cleans the record in place and returns how many values were dropped. */
    int dropAbsurdValues (Session::Data& data);
}
